#pragma once

#include <QObject>
#include <QPointer>

class DocumentWidget;
class MarkSet;
class QLabel;
class QWidget;

namespace Ui {
class DocumentWidget;
}

// What a screen reader and a reader without a mouse need from the document widget's form: every
// control named, the toolbar's buttons reached by Tab in the order they are seen, a visible frame on
// the focused page view and lists, Escape out of the search field, and the page view named after its
// page ("Page 2 of 5") with its state (loading, shown, refused, failed) as description. A turn, a page
// shown and a failure raise the matching accessibility events (the widgets raise the name and
// description changes; a failure is an alert), so that the reader hears them.
class ViewerAccessibility : public QObject
{
    Q_OBJECT

public:
    enum class PageState
    {
        Loading,
        Shown,
        Refused,
        Failed
    };

    // The form must be set up and its toolbar built.
    ViewerAccessibility(Ui::DocumentWidget *form, DocumentWidget *viewer);

    // The accessible text of a thumbnail: "Page 3", then what applies of "bookmarked", "in the cart"
    // and "not available".
    static QString thumbnailText(int page, bool bookmarked, bool inCart, bool unavailable);
    static QString pageStateText(PageState state);
    PageState pageState() const { return m_state; }

signals:
    // An alert was raised on the page view (a page failed or was refused) with the text read out.
    void alerted(QString text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void nameControls();
    void nameToolbarButtons();
    void orderTabStops();
    void showFocus();
    void describeThumbnails(MarkSet *bookmarks, MarkSet *cart);
    void updatePageView();
    void setPageState(PageState state);
    void pageFailed(int page, const QString &message);

    // The form goes before the viewer's widgets do, and the viewer's last events still pass here:
    // the filter tells its widgets apart without reading the form.
    Ui::DocumentWidget *m_form;
    DocumentWidget *m_viewer;
    QObject *m_searchField;
    QLabel *m_zoomLabel = nullptr;
    PageState m_state = PageState::Loading;
    bool m_refused = false;
};
