#include "browser/pagepluginfactory.h"

#include "browser/webpageproxy.h"
#include "browser/webpluginfactoryex.h"

PagePluginFactory::PagePluginFactory(WebPluginFactoryEx *shared, WebPageProxy *page)
    : QWebPluginFactory(page), m_shared(shared), m_page(page)
{
}

QList<QWebPluginFactory::Plugin> PagePluginFactory::plugins() const
{
    return m_shared ? m_shared->plugins() : QList<Plugin>();
}

QObject *PagePluginFactory::create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                                   const QStringList &argumentValues) const
{
    if (!m_shared)
        return nullptr;
    return m_shared->createForPage(m_page->originUrl(), mimeType, url, argumentNames, argumentValues);
}
