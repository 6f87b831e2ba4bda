// The single-instance part of FolvaneApplication: the start list, the hand-off to a running
// instance, and listening for later instances on the local pipe.

#include "app/applicationidentity.h"
#include "app/commandline.h"
#include "app/debuglistener.h"
#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"
#include "app/handoffcodec.h"
#include "app/handoffreceiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHandOff, "folvane.handoff", QtInfoMsg)

namespace {

// A socket file that nobody listens on, left behind by an instance that did not end cleanly.
bool isStaleSocket(const QString &serverName)
{
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(FolvaneApplication::ConnectTimeoutMs)) {
        probe.abort();
        return false;
    }
    return probe.error() == QLocalSocket::ConnectionRefusedError;
}

} // namespace

QString FolvaneApplication::pipeName()
{
    return ApplicationIdentity::organizationName() + QLatin1Char('_') +
           ApplicationIdentity::applicationName();
}

QString FolvaneApplication::pipeServerName()
{
    // The runtime folder belongs to the user alone (0700), so no other user reaches the socket.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + pipeName();
}

UrlArray FolvaneApplication::readUrlListFile(const QString &path)
{
    UrlArray urls;
    QFile file(QUrl::fromUserInput(path).toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return urls;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            urls.append(QUrl::fromEncoded(line));
    }
    return urls;
}

UrlArray FolvaneApplication::startUrls(const QStringList &arguments)
{
    return CommandLine::parse(arguments).startUrls();
}

QByteArray FolvaneApplication::buildHandOffMessage(const UrlArray &urls)
{
    return HandOffCodec::encode(filterWebUrls(urls));
}

void FolvaneApplication::dispatchHandOffCommand(qint16 command, const UrlArray &urls)
{
    qCDebug(lcHandOff, "hand-off command %d with %d URL(s)", int(command), int(urls.size()));
    if (command == HandOffUrls) {
        if (hasWebUrls(urls))
            emit incomingUrl(urls);
    } else if (command == HandOffActivate) {
        emit activationRequested();
    }
}

bool FolvaneApplication::handOffToRunningInstance(const UrlArray &startList)
{
    auto *socket = new QLocalSocket(this);
    socket->connectToServer(pipeServerName(), QIODevice::ReadWrite);
    if (socket->waitForConnected(ConnectTimeoutMs)) {
        socket->write(buildHandOffMessage(startList));
        socket->flush();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, &QCoreApplication::quit);
        socket->disconnectFromServer();
        return true;
    }

    const QLocalSocket::LocalSocketError error = socket->error();
    delete socket;
    // A refused connection means a socket file without a listener: tryListenNamedPipe() clears it.
    if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
        tryListenNamedPipe();
    else
        qCWarning(lcHandOff)
            << "cannot reach a running instance; later instances will start their own window";
    return false;
}

void FolvaneApplication::tryListenNamedPipe()
{
    if (m_localServer)
        return;
    const QString name = pipeServerName();
    // With an access option QLocalServer binds in a temporary folder and renames the socket into
    // place, which would silently take the name from a running instance; so look first. A socket
    // that answers belongs to a running instance: try again later. One that refuses is stale.
    if (QFileInfo::exists(name)) {
        if (!isStaleSocket(name)) {
            QTimer::singleShot(ListenRetryMs, this, &FolvaneApplication::tryListenNamedPipe);
            return;
        }
        QLocalServer::removeServer(name);
    }
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        delete server;
        QTimer::singleShot(ListenRetryMs, this, &FolvaneApplication::tryListenNamedPipe);
        return;
    }
    m_localServer = server;
    connect(server, &QLocalServer::newConnection, this, &FolvaneApplication::acceptIncomingMessage);
}

void FolvaneApplication::acceptIncomingMessage()
{
    if (!m_localServer)
        return;
    while (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
        auto *receiver = new HandOffReceiver(socket, this);
        connect(receiver, &HandOffReceiver::commandReceived, this,
                &FolvaneApplication::dispatchHandOffCommand);
    }
}

void FolvaneApplication::startDebugLogWhenConfigured(const FolvaneSettings &settings)
{
    if (!settings.debugOutput())
        return;
    Logging::DebugListener *listener = Logging::DebugListener::instance();
    listener->setDirectory(settings.settingsDirectory());
    listener->setFileBaseName(applicationName());
    listener->setOptions(Logging::DebugListener::TimeStamp);
    listener->install();
}
