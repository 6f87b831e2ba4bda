#include "app/folvaneapplication.h"

// Minimal core of the application object; the application-shell work fills it in.

namespace {
FolvaneSettings *g_settings = nullptr;
CloudSettingsInternal *g_cloudSettings = nullptr;
NetworkAccessManagerEx *g_networkManager = nullptr;
NetworkCookieJarEx *g_cookieJar = nullptr;
PageWidgetManager *g_pageWidgetManager = nullptr;
} // namespace

FolvaneApplication::~FolvaneApplication() = default;

bool FolvaneApplication::notify(QObject *receiver, QEvent *event)
{
    return QApplication::notify(receiver, event);
}

FolvaneApplication *FolvaneApplication::instance()
{
    return qobject_cast<FolvaneApplication *>(QCoreApplication::instance());
}

FolvaneSettings *FolvaneApplication::settings() { return g_settings; }
CloudSettingsInternal *FolvaneApplication::cloudSettings() { return g_cloudSettings; }
NetworkAccessManagerEx *FolvaneApplication::networkManager() { return g_networkManager; }
NetworkCookieJarEx *FolvaneApplication::cookieJar() { return g_cookieJar; }
PageWidgetManager *FolvaneApplication::pageWidgetManager() { return g_pageWidgetManager; }

QPointer<MainWindow> FolvaneApplication::mainWindow()
{
    FolvaneApplication *app = instance();
    return app ? app->m_mainWindow : QPointer<MainWindow>();
}

void FolvaneApplication::setSettings(FolvaneSettings *settings) { g_settings = settings; }
void FolvaneApplication::setCloudSettings(CloudSettingsInternal *cloudSettings) { g_cloudSettings = cloudSettings; }
void FolvaneApplication::setNetworkManager(NetworkAccessManagerEx *manager, NetworkCookieJarEx *cookieJar)
{
    g_networkManager = manager;
    g_cookieJar = cookieJar;
}
void FolvaneApplication::setPageWidgetManager(PageWidgetManager *manager) { g_pageWidgetManager = manager; }

void FolvaneApplication::installTranslators() {}
void FolvaneApplication::removeTranslators() {}

UrlArray FolvaneApplication::filterWebUrls(const UrlArray &urls)
{
    UrlArray result;
    for (const QUrl &url : urls) {
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            result.append(url);
    }
    return result;
}

bool FolvaneApplication::hasWebUrls(const UrlArray &urls) { return !filterWebUrls(urls).isEmpty(); }
QString FolvaneApplication::pipeName() { return QStringLiteral("OMBRI_Folvane"); }
UrlArray FolvaneApplication::readUrlListFile(const QString &) { return {}; }
QByteArray FolvaneApplication::buildHandOffMessage(const UrlArray &) { return {}; }
void FolvaneApplication::dispatchHandOffCommand(qint16, const UrlArray &) {}
void FolvaneApplication::tryListenNamedPipe() {}
void FolvaneApplication::acceptIncomingMessage() {}
