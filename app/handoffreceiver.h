#pragma once

#include "app/handoffcodec.h"

#include <QObject>

class QLocalSocket;
class QTimer;

// Reads one hand-off connection without blocking the event loop: the bytes are read in slices, one
// slice per pass of the event loop, and the commands are reported in order, one URL or activation
// per pass, so that opening tabs does not hold the window either. The connection ends when the
// peer closes it, when the message breaks a cap of HandOffCodec, or when the whole message has not
// arrived within the time limit; once every command received is reported, the socket and the
// receiver delete themselves later.
class HandOffReceiver : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeLimitMs = 30000;
    // Bytes parsed per pass of the event loop.
    static constexpr int SliceBytes = 64 * 1024;

    // Takes ownership of the connected socket.
    explicit HandOffReceiver(QLocalSocket *socket, QObject *parent = nullptr);

signals:
    void commandReceived(qint16 command, UrlArray urls);
    void finished();

private:
    void readAvailable();
    void scheduleStep();
    void step();
    void finish();

    QLocalSocket *m_socket;
    QTimer *m_timer;
    QTimer *m_stepTimer;
    HandOffCodec m_codec;
    QList<HandOffCodec::Message> m_pending;
    bool m_peerDone = false;
    bool m_finished = false;
    bool m_droppedReported = false;
};
