#include "browser/pagepluginfactory.h"

#include "browser/browserwidget.h"
#include "browser/webpageproxy.h"
#include "browser/webpluginfactoryex.h"
#include "viewer/documentwidget.h"

PagePluginFactory::PagePluginFactory(WebPluginFactoryEx *shared, WebPageProxy *page, BrowserWidget *browser)
    : QWebPluginFactory(page), m_shared(shared), m_page(page), m_browser(browser)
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
    // Judged by the frame that holds the object, not by the main frame: a frame of another host
    // inside a store page gets no document and no page.
    QObject *object = m_shared->createForPage(m_page->objectFrameOrigin(mimeType, url), mimeType, url,
                                              argumentNames, argumentValues);
    if (auto *viewer = qobject_cast<DocumentWidget *>(object)) {
        if (m_browser)
            m_browser->connectDocumentViewer(viewer);
    }
    return object;
}
