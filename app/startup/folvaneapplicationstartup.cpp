// Construction and start-up of the application object: the one place that builds every layer.

#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"

#include "browser/mainwindow.h"
#include "browser/mystyle.h"
#include "document/service/memorymanager.h"
#include "document/viewer/pagewidgetmanager.h"
#include "network/networkaccessmanagerex.h"
#include "settings/cloudsettingsinternal.h"

#include <QLocalServer>

FolvaneApplication::FolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    m_pageWidgetManager = new PageWidgetManager(this);
    setPageWidgetManager(m_pageWidgetManager);

    // The identity first: the settings store finds its file by these names.
    setOrganizationName(FolvaneSettings::organizationName());
    setApplicationName(FolvaneSettings::applicationName());
    setApplicationVersion(QStringLiteral("%1").arg(QStringLiteral("2.4.4")));

    m_settings = new FolvaneSettings(this);
    setSettings(m_settings);
    m_cloudSettings = new CloudSettingsInternal(this);
    setCloudSettings(m_cloudSettings);

    // Qt's own plug-in folders stay: without them the image-format and print-support plug-ins are
    // gone. The application folder comes on top.
    addLibraryPath(applicationDirPath());

    setOutOfMemoryHandler([] { MemoryManager::instance()->requestResources(0xFFFFFFFFu); });

    m_settings->migrateFromPreviousVersion();
}

FolvaneApplication::~FolvaneApplication()
{
    if (m_localServer) {
        m_localServer->close();
        delete m_localServer;
        m_localServer = nullptr;
    }
    removeTranslators();
    setOutOfMemoryHandler(nullptr);
    setCloudSettings(nullptr);
    delete m_cloudSettings;
    setSettings(nullptr);
    delete m_settings;
    setNetworkManager(nullptr, nullptr);
    delete m_networkManager;
    setPageWidgetManager(nullptr);
}

int FolvaneApplication::run()
{
    setStyle(new MyStyle);

    const UrlArray startList = startUrls(arguments());
    if (handOffToRunningInstance(startList))
        return exec();

    startDebugLogWhenConfigured();

    m_networkManager = new NetworkAccessManagerEx(this);
    setNetworkManager(m_networkManager, nullptr);
    connect(m_networkManager, &NetworkAccessManagerEx::syncDataAppeared, m_cloudSettings,
            &CloudSettingsInternal::applyIncomingSettings);

    installTranslators();
    applyProxySettings();

    auto *window = new MainWindow(m_networkManager, startList);
    m_mainWindow = window;

    connect(this, &FolvaneApplication::incomingUrl, window,
            QOverload<UrlArray>::of(&MainWindow::handleLinkClickedInNewTab));
    connect(this, &FolvaneApplication::activationRequested, window, [window] {
        window->activateWindow();
        window->raise();
    });
    connect(m_cloudSettings, &CloudSettingsInternal::syncStateChanged, window, &MainWindow::applySyncState);
    connect(m_networkManager, &NetworkAccessManagerEx::canCheckUpdates, window, &MainWindow::checkUpdates);

    window->show();
    return exec();
}
