#pragma once

#include "app/handoffcodec.h"

#include <QObject>

class QLocalSocket;
class QTimer;

// Reads one hand-off connection without blocking the event loop: commands are reported as they
// arrive whole, in order. The connection ends when the peer closes it, when the message breaks a cap
// of HandOffCodec, or when the whole message has not arrived within the time limit; then the socket
// and the receiver delete themselves later.
class HandOffReceiver : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeLimitMs = 30000;

    // Takes ownership of the connected socket.
    explicit HandOffReceiver(QLocalSocket *socket, QObject *parent = nullptr);

signals:
    void commandReceived(qint16 command, UrlArray urls);
    void finished();

private:
    void readAvailable();
    void finish();

    QLocalSocket *m_socket;
    QTimer *m_timer;
    HandOffCodec m_codec;
    bool m_finished = false;
};
