#pragma once

#include "app/urlarray.h"

#include <QApplication>
#include <QPointer>

#include <functional>

class CloudSettingsInternal;
class FolvaneSettings;
class MainWindow;
class MemoryManager;
class NetworkAccessManagerEx;
class NetworkCookieJarEx;
class OrderDesk;
class QLocalServer;
class QTranslator;

// Root of the process. It owns the long-lived services (settings, synchronised settings, network
// manager, memory manager, order desk); the start-up passes them to the classes that use them,
// through constructors and setters. The static accessors below remain as conveniences for the top
// layer and for the service layer's sending helpers; new code takes its services passed in.
//
// The class is implemented in two places: app/ holds everything the lower layers may link against
// (accessors, single-instance hand-off, translators, notify, the start-up steps that need no higher
// layer, and the destructor); app/startup/ holds the constructor and run(), which build the higher
// layers (main window, network manager, synchronised settings).
class FolvaneApplication : public QApplication
{
    Q_OBJECT

public:
    enum HandOffCommand : qint16
    {
        HandOffUrls = 1,
        HandOffActivate = 2
    };

    static constexpr int ConnectTimeoutMs = 1000;
    static constexpr int ListenRetryMs = 2000;

    FolvaneApplication(int &argc, char **argv);
    ~FolvaneApplication() override;

    int run();

    bool notify(QObject *receiver, QEvent *event) override;

    static FolvaneApplication *instance();
    static FolvaneSettings *settings();
    static CloudSettingsInternal *cloudSettings();
    static NetworkAccessManagerEx *networkManager();
    static NetworkCookieJarEx *cookieJar();

    // Registration of the shared services. The application object registers its own; tests
    // register stand-ins or real instances they made themselves.
    static void setSettings(FolvaneSettings *settings);
    static void setCloudSettings(CloudSettingsInternal *cloudSettings);
    static void setNetworkManager(NetworkAccessManagerEx *manager, NetworkCookieJarEx *cookieJar);
    // Called when event delivery runs out of memory; the start-up registers the memory manager's
    // "free what you can" here (it lives in a higher layer).
    static void setOutOfMemoryHandler(std::function<void()> handler);

    static void installTranslators();
    static void removeTranslators();

    static UrlArray filterWebUrls(const UrlArray &urls);
    static bool hasWebUrls(const UrlArray &urls);
    static QString pipeName();
    // The local socket's full name: pipeName() inside the user's runtime folder.
    static QString pipeServerName();
    static UrlArray readUrlListFile(const QString &path);
    static QByteArray buildHandOffMessage(const UrlArray &urls);
    void dispatchHandOffCommand(qint16 command, const UrlArray &urls);

    // Steps of run() that need no higher layer.
    // The start list from the command line: "-uri URL", a link alone, or a file with one URL per
    // line (CommandLine has the rules).
    static UrlArray startUrls(const QStringList &arguments);
    // Hands the start list to a running instance and returns true; the caller then returns exec(),
    // which ends once the message is out. Otherwise starts listening for later instances.
    bool handOffToRunningInstance(const UrlArray &startList);
    // Installs the debug log when the settings ask for it.
    static void startDebugLogWhenConfigured();

signals:
    void incomingUrl(UrlArray url);
    // A later instance asked to bring the window to the front.
    void activationRequested();

public slots:
    void tryListenNamedPipe();
    void acceptIncomingMessage();

private:
    QPointer<MainWindow> m_mainWindow;
    NetworkAccessManagerEx *m_networkManager = nullptr;
    MemoryManager *m_memoryManager = nullptr;
    OrderDesk *m_orderDesk = nullptr;
    FolvaneSettings *m_settings = nullptr;
    CloudSettingsInternal *m_cloudSettings = nullptr;
    QLocalServer *m_localServer = nullptr;
    QTranslator *m_qtTranslator = nullptr;
    QTranslator *m_appTranslator = nullptr;
    // Set by the constructor: deletes the services of the higher layers in their order, which the
    // destructor here cannot name.
    std::function<void()> m_releaseServices;
};
