/*
 * Moves Tab and Backtab focus through a page that holds native widgets inside its object and embed
 * elements. focusNextPrevChild() picks one of three paths: through the focused widget's own tab
 * stops, to the page element beside it, or out of the view. pageStops() gives the main frame's
 * focusable elements in document order. embeddedAt() matches an element to a child widget by
 * position. tabStops() walks the window's focus chain. The constructor also installs the view's
 * accessibility factory.
 */
#include "browser/webviewex.h"

#include "browser/webviewaccessible.h"

#include <QApplication>
#include <QWebElement>
#include <QWebFrame>

#include <algorithm>

namespace {

// The elements of a page that Tab may stop at, in the page's order. The engine decides for its own
// elements; this list only tells where an embedded widget stands among them.
const char *const stopSelector = "a[href], area[href], button, input, select, textarea, iframe, object, "
                                 "embed, [tabindex]";

// The tag name is lower-cased, so "OBJECT" and "Embed" match too.
bool isEmbedding(const QWebElement &element)
{
    const QString tag = element.tagName().toLower();
    return tag == QLatin1String("object") || tag == QLatin1String("embed");
}

// Disabled elements, hidden inputs, a numeric negative tabindex and elements with an empty box are
// left out. For example, tabindex="-1" is dropped, while tabindex="abc" is not numeric and is
// kept.
bool mayStop(const QWebElement &element)
{
    if (element.hasAttribute(QStringLiteral("disabled")))
        return false;
    if (element.tagName().compare(QLatin1String("input"), Qt::CaseInsensitive) == 0 &&
        element.attribute(QStringLiteral("type")).compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0)
        return false;
    bool numeric = false;
    const int tabIndex = element.attribute(QStringLiteral("tabindex")).toInt(&numeric);
    if (numeric && tabIndex < 0)
        return false;
    return !element.geometry().isEmpty();
}

// Only the main frame is searched, so elements inside an iframe are not listed, though the iframe
// itself is. A null page gives an empty list.
QList<QWebElement> pageStops(QWebPage *page)
{
    QList<QWebElement> stops;
    if (!page)
        return stops;
    for (const QWebElement &element : page->mainFrame()->findAllElements(QLatin1String(stopSelector))) {
        if (mayStop(element))
            stops << element;
    }
    return stops;
}

bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled();
}

} // namespace

WebViewEx::WebViewEx(QWidget *parent) : QWebView(parent)
{
    installWebViewAccessibility();
}

// Only direct children that are not windows count. The sort compares top-left corners, y first:
// (200,40) comes before (10,50). Being stable, it keeps the findChildren order for equal corners.
QList<QWidget *> WebViewEx::embeddedWidgets(const QWebView *view)
{
    QList<QWidget *> widgets;
    for (QWidget *child : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            widgets << child;
    }
    std::stable_sort(widgets.begin(), widgets.end(), [](const QWidget *a, const QWidget *b) {
        const QPoint pa = a->geometry().topLeft();
        const QPoint pb = b->geometry().topLeft();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return widgets;
}

// Each focus proxy is followed to its end and duplicates are dropped. Visibility is judged
// relative to embedded, so the list can be built while it is scrolled out.
QList<QWidget *> WebViewEx::tabStops(QWidget *embedded)
{
    QList<QWidget *> stops;
    if (!embedded)
        return stops;
    // The window's focus chain is a circle; the embedded widget's part of it is its tab order.
    for (QWidget *widget = embedded->nextInFocusChain(); widget && widget != embedded;
         widget = widget->nextInFocusChain()) {
        if (!embedded->isAncestorOf(widget))
            continue;
        QWidget *target = widget;
        while (target->focusProxy())
            target = target->focusProxy();
        if (takesTab(target) && target->isVisibleTo(embedded) && !stops.contains(target))
            stops << target;
    }
    return stops;
}

bool WebViewEx::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (QWidget *embedded = embeddedOf(focus)) {
        const QList<QWidget *> stops = tabStops(embedded);
        // When focus sits below a stop rather than on one, the stop that contains it is used. With
        // stops [A,B,C] and focus inside B, at is 1 and Tab goes to C.
        int at = stops.indexOf(focus);
        for (int i = 0; at < 0 && i < stops.size(); ++i) {
            if (stops.at(i)->isAncestorOf(focus))
                at = i;
        }
        const int to = at < 0 ? -1 : (next ? at + 1 : at - 1);
        // From the last stop with Tab, to is 3, outside [0,3), so focus leaves the widget for the
        // page.
        if (to >= 0 && to < stops.size()) {
            stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        // Out of the embedded widget, to the page's stop beside it.
        const QList<QWebElement> elements = pageStops(page());
        for (int i = 0; i < elements.size(); ++i) {
            // The embedded widget's own element gives the index the page scan starts from.
            if (isEmbedding(elements.at(i)) && embeddedAt(elements.at(i)) == embedded)
                return focusPageStop(i, next, true);
        }
        return leaveView(next);
    }
    // Focus on some other widget of the view takes Qt's default handling.
    if (focus && focus != this)
        return QWebView::focusNextPrevChild(next);

    const QList<QWebElement> elements = pageStops(page());
    // With no focused element the scan starts just outside the list, so Tab reaches index 0 and
    // Backtab the last element.
    int at = next ? -1 : elements.size();
    for (int i = 0; i < elements.size(); ++i) {
        if (elements.at(i).hasFocus())
            at = i;
    }
    return focusPageStop(at, next, false);
}

// Walks the page's stops from index from, away from it, in the direction of travel. Embedded
// widgets found on the way are entered. Within the page, the first ordinary element ends the scan
// and the engine moves its own focus; from an embedded widget, that element takes focus itself.
bool WebViewEx::focusPageStop(int from, bool next, bool fromEmbedded)
{
    const QList<QWebElement> elements = pageStops(page());
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    for (int to = next ? from + 1 : from - 1; to >= 0 && to < elements.size(); to += next ? 1 : -1) {
        QWebElement element = elements.at(to);
        if (!isEmbedding(element)) {
            // The page's own elements: within the page the engine moves its focus, as for any Tab
            // there; out of an embedded widget the element beside it takes focus.
            if (!fromEmbedded)
                break;
            setFocus(reason);
            element.setFocus();
            // An element that refuses focus is skipped and the scan goes on.
            if (element.hasFocus())
                return true;
            continue;
        }
        if (QWidget *embedded = embeddedAt(element)) {
            // The element's box comes into view first: the engine hides embedded widgets outside it.
            QWebFrame *frame = page()->mainFrame();
            const QRect box = element.geometry();
            // Only a box whose top-left lies outside the visible rectangle scrolls, and then only
            // vertically, bringing its top to the viewport's top.
            if (!QRect(frame->scrollPosition(), frame->geometry().size()).contains(box.topLeft()))
                frame->setScrollPosition(QPoint(frame->scrollPosition().x(), box.top()));
            if (enterEmbedded(embedded, next))
                return true;
        }
    }
    if (!fromEmbedded && page() && page()->focusNextPrevChild(next))
        return true;
    // When nothing in the page takes focus, it goes to the next widget of the window.
    return leaveView(next);
}

bool WebViewEx::enterEmbedded(QWidget *embedded, bool next)
{
    const QList<QWidget *> stops = tabStops(embedded);
    // A widget without stops gives false, so the scan passes it by.
    if (stops.isEmpty())
        return false;
    (next ? stops.first() : stops.last())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool WebViewEx::leaveView(bool next)
{
    // The window's focus chain is walked in the direction of travel. Widgets inside this view,
    // widgets of other windows and widgets with a focus proxy are skipped. A full circle without a
    // match gives false.
    for (QWidget *widget = next ? nextInFocusChain() : previousInFocusChain(); widget && widget != this;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (isAncestorOf(widget) || widget->window() != window() || widget->focusProxy())
            continue;
        if (takesTab(widget) && widget->isVisible()) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

QWidget *WebViewEx::embeddedOf(QWidget *widget) const
{
    // Parents are climbed until a direct child of the view is reached. Crossing a window boundary,
    // or starting at the view or at null, gives null.
    for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (w->parentWidget() == this)
            return w->isWindow() ? nullptr : w;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

QWidget *WebViewEx::embeddedAt(const QWebElement &element) const
{
    if (!page())
        return nullptr;
    // Element geometry is in document coordinates and widget geometry in view coordinates, so the
    // scroll offset is subtracted. The first widget, in top-to-bottom order, whose centre lies in
    // the box is returned.
    const QRect box = element.geometry().translated(-page()->mainFrame()->scrollPosition());
    for (QWidget *widget : embeddedWidgets(this)) {
        if (box.contains(widget->geometry().center()))
            return widget;
    }
    return nullptr;
}
