// Construction and start-up of the application object: the one place that builds every layer.

#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"

#include "browser/mainwindow.h"
#include "browser/mystyle.h"
#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"
#include "document/service/memorymanager.h"
#include "document/service/pageimagereplies.h"
#include "document/service/pagepdfstore.h"
#include "document/viewer/documentparameters.h"
#include "document/viewer/pagewidgetmanager.h"
#include "network/networkaccessmanagerex.h"
#include "operations/orderdesk.h"
#include "operations/taskdialogs.h"
#include "settings/cloudsettingsinternal.h"

FolvaneApplication::FolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    m_settings = new FolvaneSettings(this);
    setSettings(m_settings);
    m_cloudSettings = new CloudSettingsInternal(m_settings, this);
    setCloudSettings(m_cloudSettings);

    // Qt's own plug-in folders stay: without them the image-format and print-support plug-ins are
    // gone. The application folder comes on top.
    addLibraryPath(applicationDirPath());

    setOrganizationName(FolvaneSettings::organizationName());
    setApplicationName(FolvaneSettings::applicationName());
    setApplicationVersion(QStringLiteral("%1").arg(QStringLiteral("2.4.4")));

    // One memory manager: handed to the viewers through the window, and the one the rendering
    // threads ask.
    m_memoryManager = new MemoryManager(this);
    MemoryManager::setInstance(m_memoryManager);
    setOutOfMemoryHandler([this] { m_memoryManager->requestResources(MemoryManager::FreeEverything); });

    // On destruction: the synchronised settings, the settings store, then the network manager.
    m_releaseServices = [this] {
        setOutOfMemoryHandler(nullptr);
        delete m_orderDesk;
        m_orderDesk = nullptr;
        delete m_memoryManager;
        m_memoryManager = nullptr;
        setCloudSettings(nullptr);
        delete m_cloudSettings;
        m_cloudSettings = nullptr;
        setSettings(nullptr);
        delete m_settings;
        m_settings = nullptr;
        setNetworkManager(nullptr, nullptr);
        delete m_networkManager;
        m_networkManager = nullptr;
    };

    m_settings->migrateFromPreviousVersion();
}

int FolvaneApplication::run()
{
    setStyle(new MyStyle);

    const UrlArray startList = startUrls(arguments());
    if (handOffToRunningInstance(startList))
        return exec();

    startDebugLogWhenConfigured();

    // Page images and document-interface wrappers live above the network layer; hand them down
    // before the first request can ask for them.
    // The open documents' page PDFs stay in memory (never on disk) so that each page is fetched
    // once; the store is the first thing a memory pass frees.
    auto *pageStore = new PagePdfStore(PagePdfStore::DefaultBudget, this);
    m_memoryManager->registerUser(pageStore);
    registerPageImageReplies(pageStore);
    m_networkManager = new NetworkAccessManagerEx(this);
    setNetworkManager(m_networkManager, m_networkManager->cookieJarEx());
    connect(m_networkManager, &NetworkAccessManagerEx::syncDataAppeared, m_cloudSettings,
            &CloudSettingsInternal::applyIncomingSettings);
    m_cloudSettings->setNetworkManager(m_networkManager);

    installTranslators();
    applyProxySettings();

    // The desk outlives the window: the window's tabs hold plug-ins that refer to it.
    m_orderDesk = new OrderDesk(m_networkManager, std::make_unique<WidgetTaskDialogs>());

    ViewerServices services;
    services.network = m_networkManager;
    services.settings = m_settings;
    services.memory = m_memoryManager;
    services.pages = pageStore;
    services.desk = m_orderDesk;
    // The one fetch queue of the single-page widgets; it lives as long as the application.
    auto *pageWidgets = new PageWidgetManager(this);
    pageWidgets->setNetworkManager(m_networkManager);
    pageWidgets->setMemoryManager(m_memoryManager);
    services.pageWidgets = pageWidgets;
    // The bookmark and cart sets of the open documents, shared by the viewers of a document.
    services.bookmarkRegistry = new FavoritesClientAPI(this);
    services.cartRegistry = new DistancedItemsUrlController(this);
    auto *window = new MainWindow(services, startList);
    m_mainWindow = window;
    window->setCloudSettings(m_cloudSettings);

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
