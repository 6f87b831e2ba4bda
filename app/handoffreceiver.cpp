#include "app/handoffreceiver.h"

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHandOffReceiver, "folvane.handoff", QtInfoMsg)

HandOffReceiver::HandOffReceiver(QLocalSocket *socket, QObject *parent)
    : QObject(parent), m_socket(socket), m_timer(new QTimer(this))
{
    registerUrlArrayMetaType();
    m_socket->setParent(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        qCWarning(lcHandOffReceiver) << "hand-off not complete in time; dropped";
        finish();
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &HandOffReceiver::readAvailable);
    connect(m_socket, &QLocalSocket::disconnected, this, &HandOffReceiver::finish);
    m_timer->start(TimeLimitMs);
    // Bytes may have arrived before the connection was handed to us.
    QTimer::singleShot(0, this, &HandOffReceiver::readAvailable);
}

void HandOffReceiver::readAvailable()
{
    if (m_finished)
        return;
    if (m_socket->bytesAvailable() > 0 && !m_codec.feed(m_socket->readAll()))
        qCWarning(lcHandOffReceiver) << "hand-off refused:" << m_codec.errorString();
    // Commands that arrived whole before a refusal are still carried out, in order.
    const QList<HandOffCodec::Message> messages = m_codec.takeMessages();
    for (const HandOffCodec::Message &message : messages) {
        emit commandReceived(message.command, message.urls);
        if (m_finished) // the connection ended inside a nested event loop of a receiver
            return;
    }
    if (m_codec.failed() || m_socket->state() != QLocalSocket::ConnectedState)
        finish();
}

void HandOffReceiver::finish()
{
    if (m_finished)
        return;
    // Read what the peer wrote before it closed the connection.
    if (m_socket->bytesAvailable() > 0) {
        readAvailable();
        if (m_finished)
            return;
    }
    m_finished = true;
    m_timer->stop();
    if (m_codec.hasIncompleteCommand())
        qCWarning(lcHandOffReceiver) << "hand-off ended inside a command; the rest is dropped";
    m_socket->abort();
    emit finished();
    deleteLater();
}
