#pragma once

#include "app/urlarray.h"

#include <QApplication>
#include <QPointer>

class CloudSettingsInternal;
class FolvaneSettings;
class MainWindow;
class NetworkAccessManagerEx;
class NetworkCookieJarEx;
class PageWidgetManager;
class QLocalServer;
class QTranslator;

// Root of the process. It owns the long-lived services and hands them out through the static
// accessors below; every other layer reaches the shared services that way.
//
// The class is implemented in two places: app/ holds everything the lower layers may link against
// (accessors, single-instance hand-off, translators, notify); app/startup/ holds the constructor and
// run(), which build the higher layers (main window, network manager, synchronised settings).
// Unit tests of lower layers run without a FolvaneApplication object and register the services they
// need with the set...() functions.
class FolvaneApplication : public QApplication
{
    Q_OBJECT

public:
    enum HandOffCommand : qint16 { HandOffUrls = 1, HandOffActivate = 2 };

    FolvaneApplication(int &argc, char **argv);
    ~FolvaneApplication() override;

    int run();

    bool notify(QObject *receiver, QEvent *event) override;

    static FolvaneApplication *instance();
    static FolvaneSettings *settings();
    static CloudSettingsInternal *cloudSettings();
    static NetworkAccessManagerEx *networkManager();
    static NetworkCookieJarEx *cookieJar();
    static PageWidgetManager *pageWidgetManager();
    static QPointer<MainWindow> mainWindow(); // null without an application object

    // Registration of the shared services. The application object registers its own; tests
    // register stand-ins or real instances they made themselves.
    static void setSettings(FolvaneSettings *settings);
    static void setCloudSettings(CloudSettingsInternal *cloudSettings);
    static void setNetworkManager(NetworkAccessManagerEx *manager, NetworkCookieJarEx *cookieJar);
    static void setPageWidgetManager(PageWidgetManager *manager);

    static void installTranslators();
    static void removeTranslators();

    static UrlArray filterWebUrls(const UrlArray &urls);
    static bool hasWebUrls(const UrlArray &urls);
    static QString pipeName();
    static UrlArray readUrlListFile(const QString &path);
    static QByteArray buildHandOffMessage(const UrlArray &urls);
    void dispatchHandOffCommand(qint16 command, const UrlArray &urls);

signals:
    void incomingUrl(UrlArray url);

public slots:
    void tryListenNamedPipe();
    void acceptIncomingMessage();

private:
    QPointer<MainWindow> m_mainWindow;
    PageWidgetManager *m_pageWidgetManager = nullptr;
    NetworkAccessManagerEx *m_networkManager = nullptr;
    FolvaneSettings *m_settings = nullptr;
    CloudSettingsInternal *m_cloudSettings = nullptr;
    QLocalServer *m_localServer = nullptr;
    QTranslator *m_qtTranslator = nullptr;
    QTranslator *m_appTranslator = nullptr;
};
