#include "network/networkaccessmanagerproxy.h"

#include "network/networkcookiejarproxy.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkReply>

NetworkAccessManagerProxy::NetworkAccessManagerProxy(QObject *parent) : QNetworkAccessManager(parent) {}

void NetworkAccessManagerProxy::attachManager(QNetworkAccessManager *shared)
{
    if (m_manager)
        m_manager->disconnect(this);
    m_manager = shared;
    if (!shared)
        return;

    connect(shared, &QNetworkAccessManager::authenticationRequired, this,
            &QNetworkAccessManager::authenticationRequired);
    // Qt emits finished() and sslErrors() on the manager whose get()/post() made the request, so
    // for its own replies the proxy has them already; only the other replies are passed on.
    connect(shared, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        if (reply->manager() != this)
            emit finished(reply);
    });
    connect(shared, &QNetworkAccessManager::sslErrors, this,
            [this](QNetworkReply *reply, const QList<QSslError> &errors) {
                if (reply->manager() != this)
                    emit sslErrors(reply, errors);
            });
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(shared, &QNetworkAccessManager::networkAccessibleChanged, this,
            &QNetworkAccessManager::networkAccessibleChanged);
    connect(shared, &QNetworkAccessManager::networkSessionConnected, this,
            &QNetworkAccessManager::networkSessionConnected);
    QT_WARNING_POP
    connect(shared, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &QNetworkAccessManager::proxyAuthenticationRequired);

    // setCookieJar takes ownership; the proxy jar only forwards to the shared one.
    setCookieJar(new NetworkCookieJarProxy(shared->cookieJar(), this));
}

void NetworkAccessManagerProxy::setPage(MainFrameReplyWatcher *page)
{
    m_page = page;
}

void NetworkAccessManagerProxy::setMainFrameUrl(const QUrl &url)
{
    m_mainFrameUrl = url;
}

QNetworkReply *NetworkAccessManagerProxy::createRequest(Operation op, const QNetworkRequest &request,
                                                        QIODevice *outgoingData)
{
    if (!m_page || !m_manager)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    QNetworkReply *reply = nullptr;
    switch (op) {
    case HeadOperation:
        reply = m_manager->head(request);
        break;
    case GetOperation:
        reply = m_manager->get(request);
        break;
    case PutOperation:
        reply = m_manager->put(request, outgoingData);
        break;
    case PostOperation:
        reply = m_manager->post(request, outgoingData);
        break;
    case DeleteOperation:
        reply = m_manager->deleteResource(request);
        break;
    default:
        reply = m_manager->sendCustomRequest(
            request, request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(), outgoingData);
        break;
    }

    if (reply && !m_mainFrameUrl.isEmpty() && request.url() == m_mainFrameUrl) {
        // The page's own error handling (error page, certificate warning) watches only the first
        // request for the document it is navigating to.
        m_mainFrameUrl.clear();
        m_page->watchMainFrameReply(reply);
    }
    return reply;
}
