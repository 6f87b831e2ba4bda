/*
 * Registers an accessibility factory that answers for any QWebView with WebViewAccessible. Its
 * children are the view's embedded widgets as WebViewEx::embeddedWidgets() orders them, top to
 * bottom then left to right. Its name falls back to the page title.
 */
#include "browser/webviewaccessible.h"

#include "browser/webviewex.h"

#include <QWebView>

namespace {

// className is ignored; qobject_cast matches QWebView and its subclasses. Null for other objects
// lets the remaining factories answer.
QAccessibleInterface *webViewFactory(const QString &className, QObject *object)
{
    Q_UNUSED(className)
    if (auto *view = qobject_cast<QWebView *>(object))
        return new WebViewAccessible(view);
    return nullptr;
}

} // namespace

WebViewAccessible::WebViewAccessible(QWebView *view) : QAccessibleWidget(view, QAccessible::WebDocument) {}

QWebView *WebViewAccessible::view() const
{
    return static_cast<QWebView *>(widget());
}

QList<QWidget *> WebViewAccessible::embedded() const
{
    return WebViewEx::embeddedWidgets(view());
}

QAccessible::Role WebViewAccessible::role() const
{
    return QAccessible::WebDocument;
}

QString WebViewAccessible::text(QAccessible::Text t) const
{
    // The title is used only when no accessible name was set on the view.
    if (t == QAccessible::Name && view()->accessibleName().isEmpty())
        return view()->title();
    return QAccessibleWidget::text(t);
}

int WebViewAccessible::childCount() const
{
    return embedded().size();
}

// The list is rebuilt on each call, so an index holds only while the embedded widgets stay as they
// are.
QAccessibleInterface *WebViewAccessible::child(int index) const
{
    const QList<QWidget *> widgets = embedded();
    if (index < 0 || index >= widgets.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(widgets.at(index));
}

int WebViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // Gives -1 when the child's object is not one of the view's embedded widgets.
    return embedded().indexOf(qobject_cast<QWidget *>(child->object()));
}

void installWebViewAccessibility()
{
    // The factory installed last is asked first, and the engine installs its own when it makes a
    // view: this one goes (back) to the end.
    QAccessible::removeFactory(webViewFactory);
    QAccessible::installFactory(webViewFactory);
}
