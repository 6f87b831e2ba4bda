#pragma once

#include <QPointer>
#include <QWebPluginFactory>

class WebPluginFactoryEx;
class WebPageProxy;

// The plug-in factory a page gives the web engine: it passes each request on to the shared
// WebPluginFactoryEx together with the origin of the page that asks.
class PagePluginFactory : public QWebPluginFactory
{
    Q_OBJECT

public:
    PagePluginFactory(WebPluginFactoryEx *shared, WebPageProxy *page);

    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

private:
    QPointer<WebPluginFactoryEx> m_shared;
    WebPageProxy *m_page;
};
