/*
 * Drives a HandOffCodec from one local socket. readyRead, disconnection and the time limit only
 * schedule step() on a zero-interval single-shot timer, so several signals in one pass give a
 * single step. Each step reports one queued command or else reads one slice. finish() runs only
 * once nothing is queued and no more input can come.
 */
#include "app/handoffreceiver.h"

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHandOffReceiver, "folvane.handoff", QtInfoMsg)

HandOffReceiver::HandOffReceiver(QLocalSocket *socket, QObject *parent)
    : QObject(parent), m_socket(socket), m_timer(new QTimer(this)), m_stepTimer(new QTimer(this))
{
    registerUrlArrayMetaType();
    // As a child, the socket is deleted along with the receiver after finish().
    m_socket->setParent(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        qCWarning(lcHandOffReceiver) << "hand-off not complete in time; dropped";
        // Aborting ends the reading; m_peerDone lets step() finish once the commands already
        // decoded are reported.
        m_socket->abort();
        m_peerDone = true;
        scheduleStep();
    });
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setInterval(0);
    connect(m_stepTimer, &QTimer::timeout, this, &HandOffReceiver::step);
    connect(m_socket, &QLocalSocket::readyRead, this, &HandOffReceiver::scheduleStep);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        m_peerDone = true;
        scheduleStep();
    });
    m_timer->start(TimeLimitMs);
    // Bytes may have arrived before the connection was handed to us.
    scheduleStep();
}

void HandOffReceiver::scheduleStep()
{
    if (!m_finished && !m_stepTimer->isActive())
        m_stepTimer->start();
}

// One slice of work: report one pending command, or else read and parse one slice of bytes.
void HandOffReceiver::step()
{
    if (m_finished)
        return;
    if (!m_pending.isEmpty()) {
        HandOffCodec::Message &next = m_pending.first();
        // A URL command is reported one URL per pass: URLs u1, u2, u3 give [u1], then [u2], then
        // the message itself with [u3].
        if (next.command == HandOffCodec::HandOffUrls && next.urls.size() > 1) {
            emit commandReceived(next.command, UrlArray{next.urls.takeFirst()});
        } else {
            const HandOffCodec::Message message = m_pending.takeFirst();
            emit commandReceived(message.command, message.urls);
        }
        scheduleStep();
        return;
    }
    readAvailable();
    // Further socket bytes are left for a later pass, so each pass parses at most SliceBytes.
    if (!m_pending.isEmpty() || (!m_codec.failed() && m_socket->bytesAvailable() > 0)) {
        scheduleStep();
        return;
    }
    // Nothing is pending here; when the input can still continue, the receiver waits for the next
    // readyRead.
    if (m_codec.failed() || m_peerDone || m_socket->state() != QLocalSocket::ConnectedState)
        finish();
}

void HandOffReceiver::readAvailable()
{
    if (m_codec.failed() || m_socket->bytesAvailable() <= 0)
        return;
    if (!m_codec.feed(m_socket->read(SliceBytes))) {
        qCWarning(lcHandOffReceiver) << "hand-off refused:" << m_codec.errorString();
        m_socket->abort();
    }
    if (m_codec.droppedUrls() > 0 && !m_droppedReported) {
        m_droppedReported = true;
        qCWarning(lcHandOffReceiver) << "hand-off with more than" << HandOffCodec::MaxUrlsKept
                                     << "URLs; the rest are dropped";
    }
    // Commands that arrived whole before a refusal are still carried out, in order.
    m_pending += m_codec.takeMessages();
}

void HandOffReceiver::finish()
{
    // Several scheduled paths can reach finish(); the flag makes it run once and stops
    // scheduleStep() from starting new steps.
    if (m_finished)
        return;
    m_finished = true;
    m_timer->stop();
    m_stepTimer->stop();
    if (m_codec.hasIncompleteCommand() && !m_codec.failed())
        qCWarning(lcHandOffReceiver) << "hand-off ended inside a command; the rest is dropped";
    if (m_codec.droppedUrls() > 0)
        qCInfo(lcHandOffReceiver) << m_codec.droppedUrls() << "URLs of a hand-off dropped";
    m_socket->abort();
    emit finished();
    deleteLater();
}
