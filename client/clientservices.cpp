/*
 * Builds the client's long-lived services once per process and wires them together: the store
 * address first, then settings, the memory manager, rendering, the page store, the network
 * manager, the order desk and the viewer registries, each handed the pointers it needs from those
 * made before it. A file-level flag records that a client lives, so that a second one is caught
 * and isLive() can be asked from anywhere. viewerServices() and createMainWindow() pass non-owning
 * pointers to what is built here onward, and shutDownRendering() stops the workers before the
 * services are destroyed.
 */
#include "client/clientservices.h"

#include "app/credentialstore.h"
#include "app/folvanesettings.h"
#include "browser/mainwindow.h"
#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"
#include "document/service/memorymanager.h"
#include "document/service/pageimagereplies.h"
#include "document/service/pagepdfstore.h"
#include "document/service/renderpool.h"
#include "network/networkaccessmanagerex.h"
#include "network/storeaddress.h"
#include "operations/orderdesk.h"
#include "operations/taskdialogs.h"
#include "settings/cloudsettingsinternal.h"
#include "viewer/pagewidgetmanager.h"
#include "viewer/readingpositions.h"
#include "viewer/viewerdialogs.h"

#include <QDialog>
#include <QFile>

// Defined here rather than in the header because the unique_ptr members hold forward-declared
// types, whose deleters need the complete types included above.
ClientOptions::ClientOptions() = default;
ClientOptions::ClientOptions(ClientOptions &&) = default;
ClientOptions &ClientOptions::operator=(ClientOptions &&) = default;
ClientOptions::~ClientOptions() = default;

ClientOptions ClientOptions::fromEnvironment()
{
    ClientOptions options;
    options.storeUrl = storeBaseUrlFrom(qgetenv("FOLVANE_STORE_URL"));
    options.caFile = QFile::decodeName(qgetenv("FOLVANE_CA_FILE"));
    return options;
}

namespace {

// Set by the constructor and cleared by the destructor; a plain bool, read and written on the
// thread that makes the client.
bool g_live = false;

} // namespace

bool ClientServices::isLive()
{
    return g_live;
}

ClientServices::ClientServices(ClientOptions options)
    : m_updateManifestUrl(options.updateManifestUrl), m_windowDialogs(std::move(options.windowDialogs))
{
    // Q_ASSERT_X is compiled out in release builds, where a second client simply sets the flag
    // again.
    Q_ASSERT_X(!g_live, "ClientServices", "a second client in one process");
    g_live = true;

    // The store address first: everything below reads it while it is built. It is the one
    // process-wide value the start-up sets.
    setStoreBaseUrl(options.storeUrl);

    m_settings =
        std::make_unique<FolvaneSettings>(options.settingsDirectory, std::move(options.credentialStore));
    m_settings->migrateFromPreviousVersion();
    m_settings->applyProxy();
    m_cloudSettings = std::make_unique<CloudSettingsInternal>(m_settings.get());
    // Where the reader left each document, beside the settings file and never sent anywhere.
    m_positions = std::make_unique<ReadingPositions>(m_settings->settingsDirectory() + QLatin1Char('/') +
                                                     ReadingPositions::defaultFileName());

    m_memory = std::make_unique<MemoryManager>();
    RenderPool::WorkerOptions workers;
    workers.program = options.renderWorkerProgram;
    m_renderPool = std::make_unique<RenderPool>(0, nullptr, workers);
    // Only a positive limit replaces the pool's default; 0 or a negative value keeps it.
    if (options.renderTimeLimitMs > 0)
        m_renderPool->setTimeLimit(options.renderTimeLimitMs);
    // The open documents' page PDFs stay in memory (never on disk) so that each page is fetched
    // once; the store is the first thing a memory pass frees.
    m_pages = std::make_unique<PagePdfStore>(options.memoryBudget > 0 ? options.memoryBudget
                                                                      : PagePdfStore::DefaultBudget);
    // A budget of 0 or below falls back to PagePdfStore::DefaultBudget; registering lets the
    // memory manager ask the store for memory back.
    m_memory->registerUser(m_pages.get());
    m_pageImageReplies =
        std::make_unique<PageImageReplies>(m_renderPool.get(), m_pages.get(), m_memory.get());

    m_network = std::make_unique<NetworkAccessManagerEx>(m_settings->settingsDirectory(), nullptr);
    m_network->addExtraCaCertificates(options.caFile);
    m_network->setPageImageReplyFactory(m_pageImageReplies.get());
    // Synchronised data arriving through the network goes to the cloud settings; they are given
    // the network manager only afterwards, since it is built after them.
    QObject::connect(m_network.get(), &NetworkAccessManagerEx::syncDataAppeared, m_cloudSettings.get(),
                     &CloudSettingsInternal::applyIncomingSettings);
    m_cloudSettings->setNetworkManager(m_network.get());

    // Without dialogs of the caller's the desk asks with the real ones.
    m_desk = std::make_unique<OrderDesk>(m_network.get(), std::move(options.taskDialogs));
    m_desk->setMemoryManager(m_memory.get());

    m_pageWidgets = std::make_unique<PageWidgetManager>();
    m_pageWidgets->setNetworkManager(m_network.get());
    m_pageWidgets->setMemoryManager(m_memory.get());

    // The bookmark and cart sets of the open documents, shared by the viewers of a document.
    m_bookmarkRegistry = std::make_unique<FavoritesClientAPI>();
    m_cartRegistry = std::make_unique<DistancedItemsUrlController>();

    m_viewerDialogs = std::move(options.viewerDialogs);
    // A null viewerDialogs falls back to the widget dialogs; the shared_ptr lets every
    // ViewerServices copy share one instance.
    if (!m_viewerDialogs)
        m_viewerDialogs = std::make_shared<WidgetViewerDialogs>();
}

ClientServices::~ClientServices()
{
    // Renderings still under way end before the services they report to go.
    shutDownRendering();
    // The members are destroyed after this body, so isLive() already returns false while they go.
    g_live = false;
}

NetworkCookieJarEx *ClientServices::cookieJar() const
{
    return m_network->cookieJarEx();
}

TaskDialogs *ClientServices::taskDialogs() const
{
    return m_desk->dialogs();
}

ViewerServices ClientServices::viewerServices() const
{
    // Only non-owning pointers, valid while this ClientServices lives; the render pool, the
    // page-image replies and the cloud settings are not part of the bundle.
    ViewerServices services;
    services.network = m_network.get();
    services.settings = m_settings.get();
    services.memory = m_memory.get();
    services.pages = m_pages.get();
    services.desk = m_desk.get();
    services.pageWidgets = m_pageWidgets.get();
    services.bookmarkRegistry = m_bookmarkRegistry.get();
    services.cartRegistry = m_cartRegistry.get();
    services.dialogs = m_viewerDialogs;
    services.positions = m_positions.get();
    return services;
}

MainWindow *ClientServices::createMainWindow(const UrlArray &startUrls)
{
    // Each call builds a new window; nothing here keeps a pointer to it.
    auto *window = new MainWindow(viewerServices(), startUrls);
    window->setCloudSettings(m_cloudSettings.get());
    if (m_windowDialogs)
        window->setDialogRunner(m_windowDialogs);
    if (!m_updateManifestUrl.isEmpty())
        window->setUpdateManifestUrl(m_updateManifestUrl);
    // Both connections use the window as context, so Qt drops them when the window is destroyed.
    QObject::connect(m_cloudSettings.get(), &CloudSettingsInternal::syncStateChanged, window,
                     &MainWindow::applySyncState);
    QObject::connect(m_network.get(), &NetworkAccessManagerEx::canCheckUpdates, window,
                     &MainWindow::checkUpdates);
    return window;
}

void ClientServices::shutDownRendering()
{
    m_renderPool->shutdown();
}
