/*
 * Presents a chain of GET replies from the parent manager as a single reply: each inner reply's
 * finished signal either ends this reply or sends the next request to the redirection target.
 * Reads, sizes and buffer settings pass through to the inner reply in m_reply, and copyReplyMeta
 * gives this reply the headers and attributes of the reply that ends it. Failures found during
 * construction are reported through a zero-delay timer, so slots connected after the constructor
 * still get finished.
 */
#include "network/networkreplyex.h"

#include "network/replymeta.h"

#include <QNetworkAccessManager>
#include <QTimer>

namespace {
const char NoErrorText[] = "No error";
const char UndefinedManagerText[] = "Application error : Undefined NAM";
const char UndefinedReplyText[] = "Application error : Undefined reply";
const char TooManyRedirectionsText[] = "Error : Too many redirections";
} // namespace

NetworkReplyEx::NetworkReplyEx(const QNetworkRequest &request, QObject *manager)
    : QNetworkReply(manager), m_manager(qobject_cast<QNetworkAccessManager *>(manager)), m_request(request)
{
    setOperation(QNetworkAccessManager::GetOperation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered); // opening clears the error text
    setError(NoError, QString::fromLatin1(NoErrorText));

    // qobject_cast yields null when the parent is not a manager, which ends in the same deferred
    // failure.
    if (!m_manager) {
        failLater(UnknownNetworkError, QString::fromLatin1(UndefinedManagerText));
        return;
    }
    QNetworkReply *reply = m_manager->get(request);
    if (!reply) {
        failLater(UnknownNetworkError, QString::fromLatin1(UndefinedReplyText));
        return;
    }
    // m_currentUrl is the base against which relative redirection targets are resolved.
    m_currentUrl = reply->url();
    follow(reply);
}

NetworkReplyEx::~NetworkReplyEx()
{
    // Disconnected first so that signals still queued from the inner reply do not reach this
    // object while it is destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
    }
}

void NetworkReplyEx::follow(QNetworkReply *reply)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &NetworkReplyEx::processReplyDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &NetworkReplyEx::processReplyFinished);
}

void NetworkReplyEx::failLater(NetworkError code, const QString &text)
{
    setError(code, text);
    // The error is set at once and can be read right away; finished comes later from the event
    // loop.
    QTimer::singleShot(0, this, [this, code, text] { finishWithError(code, text); });
}

void NetworkReplyEx::finishWithError(NetworkError code, const QString &text)
{
    setError(code, text);
    setFinished(true);
    emit errorOccurred(code);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    emit error(code);
    QT_WARNING_POP
    emit finished();
}

void NetworkReplyEx::abort()
{
    // Only the inner reply is aborted; this reply ends when that reply's finished reaches
    // processReplyFinished.
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void NetworkReplyEx::close()
{
    if (m_reply && m_reply->isRunning())
        m_reply->close();
    QNetworkReply::close();
}

qint64 NetworkReplyEx::bytesAvailable() const
{
    if (!m_reply)
        return -1;
    // Bytes buffered by this reply plus those still held by the inner one.
    return QNetworkReply::bytesAvailable() + m_reply->bytesAvailable();
}

qint64 NetworkReplyEx::size() const
{
    return m_reply ? m_reply->size() : -1;
}

void NetworkReplyEx::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_reply)
        m_reply->setReadBufferSize(size);
}

qint64 NetworkReplyEx::readData(char *data, qint64 maxSize)
{
    if (!m_reply)
        return -1;
    const qint64 read = m_reply->read(data, maxSize);
    // A finished inner reply with nothing left is the end of this reply's data.
    if (read == 0 && m_reply->isFinished() && m_reply->bytesAvailable() == 0)
        return -1;
    // A zero read while the inner reply still runs is returned as 0, meaning no data yet.
    return read;
}

void NetworkReplyEx::processReplyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // Reports from a reply already left behind, and reports with an unknown total, are dropped.
    if (sender() != m_reply || bytesTotal <= 0)
        return;
    // A redirection answer arrives whole in one report: only reports of a body that comes in pieces,
    // and everything after the first of them, are passed on.
    if (!m_progressStarted && bytesReceived == bytesTotal)
        return;
    // Example: a redirection reporting 300 of 300 is skipped; a body reporting 100 of 5000 passes,
    // and so does its later 5000 of 5000.
    m_progressStarted = true;
    emit downloadProgress(bytesReceived, bytesTotal);
}

void NetworkReplyEx::processReplyFinished()
{
    QNetworkReply *reply = m_reply.data();
    if (!reply || sender() != reply)
        return;

    // An error ends this reply at once, with the failing reply's headers and attributes.
    if (reply->error() != NoError) {
        copyReplyMeta(this, reply);
        finishWithError(reply->error(), reply->errorString());
        return;
    }

    // If the fifth response is a redirection, it is still followed; the sixth response then lifts
    // the count to 6 and fails.
    if (++m_responseCount > MaxResponses) {
        reply->disconnect(this);
        copyReplyMeta(this, reply);
        // The sixth response is never delivered, whatever it holds.
        m_reply = nullptr;
        reply->deleteLater();
        finishWithError(ProtocolFailure, QString::fromLatin1(TooManyRedirectionsText));
        return;
    }

    QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty() && target.isRelative())
        target = m_currentUrl.resolved(target);
    // A redirection to the same URL is treated as the final answer instead of being requested
    // again.
    if (target == m_currentUrl)
        target.clear();

    if (target.isEmpty()) {
        copyReplyMeta(this, reply);
        setFinished(true);
        // readyRead is emitted here because the inner reply's own readyRead is not connected to
        // this reply.
        if (reply->bytesAvailable() > 0)
            emit readyRead();
        emit finished();
        return;
    }

    m_currentUrl = target;
    reply->disconnect(this);
    // The next request copies the inner reply's request, so its headers and attributes carry over
    // with only the URL changed.
    QNetworkRequest request = reply->request();
    request.setUrl(target);
    QNetworkReply *next = m_manager->get(request);
    // Cleared before the null check, so a failed request leaves no reply followed.
    m_reply = nullptr;
    reply->deleteLater();
    if (!next) {
        finishWithError(UnknownNetworkError, QString::fromLatin1(UndefinedReplyText));
        return;
    }
    follow(next);
    // Only replies reached through a redirection pass metaDataChanged on.
    connect(next, &QNetworkReply::metaDataChanged, this, &QNetworkReply::metaDataChanged);
}
