#pragma once

#include <QAccessibleWidget>

class QWebView;

// The accessible object of a web view: the page's document, named after its title, whose children
// are the widgets the page embeds (the document viewer, page widgets, the settings and about pages)
// in the page's order. The web engine itself exposes no content, and its own accessible object
// lists none of these widgets, so screen readers would never reach them.
class WebViewAccessible : public QAccessibleWidget
{
public:
    explicit WebViewAccessible(QWebView *view);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QWebView *view() const;
    QList<QWidget *> embedded() const;
};

// Makes every web view answer with WebViewAccessible rather than with the engine's own interface:
// called by each view as it is made, after the engine has installed its factory, and before the view
// is asked for its accessible object.
void installWebViewAccessibility();
