#pragma once

#include "app/urlarray.h"

#include <QApplication>

#include <functional>

class FolvaneSettings;
class QLocalServer;
class QTranslator;

// The application object: it reports exceptions that escape event handlers, hands the command line
// to a running instance or listens for later ones (single instance), and installs the translation
// catalogues. It owns no service: client/ builds the client's services and its window over it.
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

    bool notify(QObject *receiver, QEvent *event) override;

    static FolvaneApplication *instance();

    // Called when event delivery runs out of memory; the start-up hands in the memory manager's
    // "free what you can" (it lives in a higher layer).
    void setOutOfMemoryHandler(std::function<void()> handler);

    // Installs the catalogues of language, a code such as "ru" (the system's language when empty).
    static void installTranslators(const QString &language);
    static void removeTranslators();

    static UrlArray filterWebUrls(const UrlArray &urls);
    static bool hasWebUrls(const UrlArray &urls);
    static QString pipeName();
    // The local socket's full name: pipeName() inside the user's runtime folder.
    static QString pipeServerName();
    static UrlArray readUrlListFile(const QString &path);
    static QByteArray buildHandOffMessage(const UrlArray &urls);
    void dispatchHandOffCommand(qint16 command, const UrlArray &urls);

    // Steps of the start-up.
    // The start list from the command line: "-uri URL", a link alone, or a file with one URL per
    // line (CommandLine has the rules).
    static UrlArray startUrls(const QStringList &arguments);
    // Hands the start list to a running instance and returns true; the caller then returns exec(),
    // which ends once the message is out. Otherwise starts listening for later instances.
    bool handOffToRunningInstance(const UrlArray &startList);
    // Installs the debug log, in the settings folder, when the settings ask for it.
    static void startDebugLogWhenConfigured(const FolvaneSettings &settings);

signals:
    void incomingUrl(UrlArray url);
    // A later instance asked to bring the window to the front.
    void activationRequested();

public slots:
    void tryListenNamedPipe();
    void acceptIncomingMessage();

private:
    QLocalServer *m_localServer = nullptr;
    QTranslator *m_qtTranslator = nullptr;
    QTranslator *m_appTranslator = nullptr;
    std::function<void()> m_outOfMemoryHandler;
};
