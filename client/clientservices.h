#pragma once

#include "app/urlarray.h"
#include "viewer/documentparameters.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class CloudSettingsInternal;
class CredentialStore;
class DistancedItemsUrlController;
class FavoritesClientAPI;
class FolvaneSettings;
class MainWindow;
class MemoryManager;
class NetworkAccessManagerEx;
class NetworkCookieJarEx;
class OrderDesk;
class PageImageReplies;
class PagePdfStore;
class PageWidgetManager;
class QDialog;
class ReadingPositions;
class RenderPool;
class TaskDialogs;
class ViewerDialogs;

// What a client is built from. main() fills it from the environment; a test fills it with its store
// emulator's address and may swap the dialog seams, so that it answers the questions without a
// window. Everything left empty takes the product's value.
struct ClientOptions
{
    ClientOptions();
    ClientOptions(ClientOptions &&);
    ClientOptions &operator=(ClientOptions &&);
    ~ClientOptions();

    // The store site's base URL; empty: the built-in address.
    QUrl storeUrl;
    // A PEM file of CA certificates trusted in addition to the system's; empty: none.
    QString caFile;
    // The folder that holds the settings file, the debug log, the cookies and the disk cache; empty:
    // the user's configuration folder (FolvaneSettings::defaultDirectory()).
    QString settingsDirectory;
    // Where the proxy password is kept; null: the desktop's keyring.
    std::unique_ptr<CredentialStore> credentialStore;
    // Bytes of page PDFs kept in memory for the open documents; 0: the page store's default.
    qint64 memoryBudget = 0;
    // Where the update check reads its manifest; empty: the address in effect (updateManifestUrl()).
    QUrl updateManifestUrl;
    // The rendering worker program; empty: folvane-render-worker beside the running program (or in
    // ../bin, ../lib/folvane).
    QString renderWorkerProgram;
    // Milliseconds after which a page rendering is given up; 0: the rendering pool's default.
    int renderTimeLimitMs = 0;

    // The questions of the order desk and its tasks (file, printer, pages); null: the real dialogs.
    std::unique_ptr<TaskDialogs> taskDialogs;
    // The questions of the document viewers; null: the real dialogs.
    std::shared_ptr<ViewerDialogs> viewerDialogs;
    // Runs the main window's modal dialogs (clear private data, proxy authentication) and returns
    // their result; null: QDialog::exec().
    std::function<int(QDialog &)> windowDialogs;

    // The options of the product: the store address from FOLVANE_STORE_URL and the extra CA file from
    // FOLVANE_CA_FILE, the only place that reads them.
    static ClientOptions fromEnvironment();
};

// The client's long-lived services, built once from ClientOptions: the settings store and the
// synchronised settings, the memory manager, the rendering workers, the page-PDF store and the
// page-image replies, the network manager with its cookie jar, the order desk, the single-page
// widgets' fetch queue and the documents' bookmark and cart sets. Everything above receives them from here:
// createMainWindow() hands them to the window, which hands them on; viewerServices() is what a document
// viewer gets.
//
// The services go in the reverse order of their making; windows made here must be gone first (their
// tabs hold plug-ins that use the desk and the page store).
//
// A process has one client: the application proxy and the store address are the process's, so a
// second ClientServices while one lives is refused (an assertion in debug builds).
class ClientServices
{
public:
    explicit ClientServices(ClientOptions options);
    ~ClientServices();

    ClientServices(const ClientServices &) = delete;
    ClientServices &operator=(const ClientServices &) = delete;

    // True while a ClientServices lives.
    static bool isLive();

    FolvaneSettings *settings() const { return m_settings.get(); }
    CloudSettingsInternal *cloudSettings() const { return m_cloudSettings.get(); }
    MemoryManager *memory() const { return m_memory.get(); }
    RenderPool *renderPool() const { return m_renderPool.get(); }
    PagePdfStore *pages() const { return m_pages.get(); }
    ReadingPositions *readingPositions() const { return m_positions.get(); }
    NetworkAccessManagerEx *network() const { return m_network.get(); }
    NetworkCookieJarEx *cookieJar() const;
    OrderDesk *desk() const { return m_desk.get(); }
    PageWidgetManager *pageWidgets() const { return m_pageWidgets.get(); }
    FavoritesClientAPI *bookmarkRegistry() const { return m_bookmarkRegistry.get(); }
    DistancedItemsUrlController *cartRegistry() const { return m_cartRegistry.get(); }
    TaskDialogs *taskDialogs() const;
    ViewerServices viewerServices() const;

    // The main window over these services, wired to the synchronised settings and the update check;
    // it opens startUrls (or the store's start page) once the event loop runs. It deletes itself
    // when closed.
    MainWindow *createMainWindow(const UrlArray &startUrls = {});

    // Cancels the renderings and kills the rendering workers, without waiting for them.
    void shutDownRendering();

private:
    QUrl m_updateManifestUrl;
    std::function<int(QDialog &)> m_windowDialogs;
    std::unique_ptr<FolvaneSettings> m_settings;
    std::unique_ptr<CloudSettingsInternal> m_cloudSettings;
    std::unique_ptr<MemoryManager> m_memory;
    std::unique_ptr<RenderPool> m_renderPool;
    std::unique_ptr<PagePdfStore> m_pages;
    std::unique_ptr<PageImageReplies> m_pageImageReplies;
    std::unique_ptr<NetworkAccessManagerEx> m_network;
    std::unique_ptr<OrderDesk> m_desk;
    std::unique_ptr<PageWidgetManager> m_pageWidgets;
    std::unique_ptr<FavoritesClientAPI> m_bookmarkRegistry;
    std::unique_ptr<DistancedItemsUrlController> m_cartRegistry;
    std::shared_ptr<ViewerDialogs> m_viewerDialogs;
    std::unique_ptr<ReadingPositions> m_positions;
};
