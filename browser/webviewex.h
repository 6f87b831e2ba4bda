#pragma once

#include <QWebView>

class QWebElement;

// The tab's web view. Tab and Shift+Tab go through the page and the widgets it embeds (the document
// viewer, page widgets, the settings and about pages) in the page's order: from the element before
// an embedded widget into its first control, through its controls in their tab order, and from its
// last control on to the element after it. Without this, Tab inside an embedded widget would hand
// focus back to the page's own elements and never reach the widget's other controls.
class WebViewEx : public QWebView
{
    Q_OBJECT

public:
    explicit WebViewEx(QWidget *parent = nullptr);

    // The widgets the view's page embeds, in the page's order (top to bottom, then left to right).
    static QList<QWidget *> embeddedWidgets(const QWebView *view);
    // The controls of an embedded widget that Tab stops at, in their tab order.
    static QList<QWidget *> tabStops(QWidget *embedded);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    // The embedded widget that holds widget, or null.
    QWidget *embeddedOf(QWidget *widget) const;
    // Moves focus from the page's stop at `from` (an index into the page's stops; -1 and the count
    // stand for the page's ends; fromEmbedded: the embedded widget of that stop had focus) to the
    // next stop, or out of the view when the page has no more.
    bool focusPageStop(int from, bool next, bool fromEmbedded);
    bool enterEmbedded(QWidget *embedded, bool next);
    // Leaves the view for the window's next (or previous) control outside it.
    bool leaveView(bool next);
    QWidget *embeddedAt(const QWebElement &element) const;
};
