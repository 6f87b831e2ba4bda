/*
 * Gives every document request one reply type. The base records errors and the caller's context,
 * and reports finished(). The proxy relays a live QNetworkReply's signals to its callers. Errors
 * from the inner reply pass through receiveError(), which stores the code and the reply's own
 * message before reporting error() and finished(). The proxy's emitFinished() then drops the inner
 * reply's later finished(). The proxy watches the inner reply through a QPointer, so its queries
 * fall back to the stored flags once that reply is gone.
 */
#include "document/service/webapiprotocolreply.h"

WebApiProtocolReply::WebApiProtocolReply(QObject *parent) : QObject(parent) {}

WebApiProtocolReply::~WebApiProtocolReply() = default;

void WebApiProtocolReply::abort() {}

bool WebApiProtocolReply::isFinished() const
{
    return m_finished;
}

bool WebApiProtocolReply::isRunning() const
{
    return false;
}

QSslConfiguration WebApiProtocolReply::sslConfiguration() const
{
    return QSslConfiguration::defaultConfiguration();
}

QNetworkReply *WebApiProtocolReply::reply() const
{
    return nullptr;
}

QObject *WebApiProtocolReply::object()
{
    return this;
}

void WebApiProtocolReply::receiveError(QNetworkReply::NetworkError code)
{
    m_error = code;
    // sender() is the inner network reply when the proxy connected this slot; any other caller
    // gets the fixed text.
    if (auto *networkReply = qobject_cast<QNetworkReply *>(sender()))
        m_errorString = networkReply->errorString();
    else
        m_errorString = QStringLiteral("Not Reply error");
    emit error(code);
    emitFinished();
}

void WebApiProtocolReply::failWith(QNetworkReply::NetworkError code, const QString &text)
{
    m_error = code;
    m_errorString = text;
    emit error(code);
    emitFinished();
}

void WebApiProtocolReply::emitFinished()
{
    emit finished();
}

WebApiProtocolProxy::WebApiProtocolProxy(QNetworkReply *inner, QObject *parent)
    : WebApiProtocolReply(parent), m_reply(inner)
{
    if (!inner)
        return;
    // Each inner signal reappears as the matching signal of this object, so callers connect only
    // to object(). Finished and download progress pass through slots, so finished() can be
    // reported just once.
    connect(inner, &QNetworkReply::finished, this, &WebApiProtocolProxy::processFinished);
    connect(inner, &QNetworkReply::readyRead, this, &WebApiProtocolReply::readyRead);
    connect(inner, &QNetworkReply::errorOccurred, this, &WebApiProtocolProxy::receiveError);
    connect(inner, &QNetworkReply::sslErrors, this, &WebApiProtocolReply::sslErrors);
    connect(inner, &QNetworkReply::metaDataChanged, this, &WebApiProtocolReply::metaDataChanged);
    connect(inner, &QNetworkReply::downloadProgress, this, &WebApiProtocolProxy::processDownloadProgress);
    connect(inner, &QNetworkReply::uploadProgress, this, &WebApiProtocolReply::uploadProgress);
}

WebApiProtocolProxy::~WebApiProtocolProxy()
{
    if (m_reply) {
        // Disconnecting first means a reply that is still delivering signals can't reach this
        // dying proxy before deleteLater() removes it.
        m_reply->disconnect(this);
        m_reply->deleteLater();
    }
}

void WebApiProtocolProxy::abort()
{
    if (m_reply)
        m_reply->abort();
}

bool WebApiProtocolProxy::isFinished() const
{
    // Once finished() has been reported (an error reports it before the inner reply is done) the
    // request is over for the caller. The inner reply deletes itself once finished; after that the
    // finished flag answers.
    if (m_finishedEmitted)
        return true;
    return m_reply ? m_reply->isFinished() : m_finished;
}

bool WebApiProtocolProxy::isRunning() const
{
    return m_reply ? m_reply->isRunning() : false;
}

QNetworkReply *WebApiProtocolProxy::reply() const
{
    return m_reply.data();
}

void WebApiProtocolProxy::processDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    emit downloadProgress(bytesReceived, bytesTotal);
}

void WebApiProtocolProxy::processFinished()
{
    emitFinished();
}

void WebApiProtocolProxy::emitFinished()
{
    if (m_finishedEmitted)
        return;
    m_finishedEmitted = true;
    emit finished();
}
