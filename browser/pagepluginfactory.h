#pragma once

#include <QPointer>
#include <QWebPluginFactory>

class BrowserWidget;
class WebPluginFactoryEx;
class WebPageProxy;

// The plug-in factory a page gives the web engine: it passes each request on to the shared
// WebPluginFactoryEx together with the origin of the page that asks, and connects the document
// viewers it creates to the browser tab that shows the page.
class PagePluginFactory : public QWebPluginFactory
{
    Q_OBJECT

public:
    PagePluginFactory(WebPluginFactoryEx *shared, WebPageProxy *page, BrowserWidget *browser = nullptr);

    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

private:
    QPointer<WebPluginFactoryEx> m_shared;
    WebPageProxy *m_page;
    QPointer<BrowserWidget> m_browser;
};
