#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class Navigator;
class OrderDesk;
class PageGeometry;
class QWidget;
class ThumbnailStrip;
class ViewerDialogs;

// Print and copy from the viewer: which pages the reader means (asked through the desk's page-set
// question, the current page or the selected thumbnails) and the hand-over to the order desk, which
// does the work. Without a desk nothing is asked or ordered.
class PageOrders : public QObject
{
    Q_OBJECT

public:
    enum Kind
    {
        Print,
        Copy
    };

    PageOrders(const QUrl &url, OrderDesk *desk, Navigator *navigator, PageGeometry *geometry,
               ThumbnailStrip *strip, QWidget *window, QObject *parent);

    // The viewer's questions: the warning when no thumbnail is selected.
    void setDialogs(std::shared_ptr<ViewerDialogs> dialogs) { m_dialogs = std::move(dialogs); }

public slots:
    void orderChosenPages(PageOrders::Kind kind);
    void orderCurrentPage(PageOrders::Kind kind);
    void orderSelectedPages(PageOrders::Kind kind);
    void order(PageOrders::Kind kind, const QList<int> &pages);

private:
    QUrl m_url;
    QPointer<OrderDesk> m_desk;
    Navigator *m_navigator;
    PageGeometry *m_geometry;
    ThumbnailStrip *m_strip;
    QWidget *m_window;
    std::shared_ptr<ViewerDialogs> m_dialogs;
};
