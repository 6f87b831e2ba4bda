#pragma once

// Shared set-up of the browser tests that talk to the store emulator: a private home for settings,
// cache, cookies and the runtime folder, the store's address and CA for the client, and the
// application's shared network manager.

#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"
#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"
#include "document/service/memorymanager.h"
#include "document/viewer/documentparameters.h"
#include "document/viewer/pagewidgetmanager.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkcookiejarex.h"
#include "operations/orderdesk.h"
#include "operations/taskdialoganswers.h"
#include "support/storeemulator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace BrowserTest {

// Points the process at the emulator: must run before anything asks for the store's address or
// builds the network manager. withCa false leaves the emulator's CA untrusted.
inline void useStore(const StoreEmulator &store, bool withCa = true)
{
    qputenv("FOLVANE_STORE_URL", store.baseUrl().toEncoded());
    if (withCa)
        qputenv("FOLVANE_CA_FILE", QFile::encodeName(store.caFile()));
    else
        qunsetenv("FOLVANE_CA_FILE");
}

// The application's services as the real start-up registers them.
class ClientServices
{
public:
    ClientServices()
        : m_settings(std::make_unique<FolvaneSettings>()),
          m_manager(std::make_unique<NetworkAccessManagerEx>(nullptr)),
          m_desk(std::make_unique<OrderDesk>(m_manager.get(), std::make_unique<TaskDialogAnswers>())),
          m_pageWidgets(std::make_unique<PageWidgetManager>()),
          m_bookmarkRegistry(std::make_unique<FavoritesClientAPI>()),
          m_cartRegistry(std::make_unique<DistancedItemsUrlController>())
    {
        m_pageWidgets->setNetworkManager(m_manager.get());
        FolvaneApplication::setSettings(m_settings.get());
        FolvaneApplication::setNetworkManager(m_manager.get(), m_manager->cookieJarEx());
    }
    ~ClientServices()
    {
        FolvaneApplication::setNetworkManager(nullptr, nullptr);
        FolvaneApplication::setSettings(nullptr);
    }
    NetworkAccessManagerEx *manager() const { return m_manager.get(); }
    OrderDesk *desk() const { return m_desk.get(); }
    // What the start-up hands to the main window.
    ViewerServices viewerServices() const
    {
        ViewerServices services;
        services.network = m_manager.get();
        services.settings = m_settings.get();
        services.memory = MemoryManager::instance();
        services.desk = m_desk.get();
        services.pageWidgets = m_pageWidgets.get();
        services.bookmarkRegistry = m_bookmarkRegistry.get();
        services.cartRegistry = m_cartRegistry.get();
        return services;
    }

private:
    std::unique_ptr<FolvaneSettings> m_settings;
    std::unique_ptr<NetworkAccessManagerEx> m_manager;
    std::unique_ptr<OrderDesk> m_desk;
    std::unique_ptr<PageWidgetManager> m_pageWidgets;
    std::unique_ptr<FavoritesClientAPI> m_bookmarkRegistry;
    std::unique_ptr<DistancedItemsUrlController> m_cartRegistry;
};

// A loopback port nobody listens on.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Runs a test object in a private home; settings, cache and cookies never touch the user's.
template <typename Test> int run(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"config", "cache", "data", "runtime"})
        QDir(home.path()).mkpath(QLatin1String(name));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(FolvaneSettings::organizationName());
    QCoreApplication::setApplicationName(FolvaneSettings::applicationName());
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace BrowserTest

#define FOLVANE_BROWSER_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        return BrowserTest::run<TestClass>(argc, argv);                                                      \
    }
