#include "network/httpsnetworkrequestmanager.h"

#include <QNetworkReply>

namespace {
HttpsNetworkRequestManager::ApiReplyWrapper &apiReplyWrapper()
{
    static HttpsNetworkRequestManager::ApiReplyWrapper wrapper;
    return wrapper;
}
} // namespace

HttpsNetworkRequestManager::HttpsNetworkRequestManager(QObject *parent) : QNetworkAccessManager(parent) {}

void HttpsNetworkRequestManager::setApiReplyWrapper(ApiReplyWrapper wrapper)
{
    apiReplyWrapper() = std::move(wrapper);
}

bool HttpsNetworkRequestManager::hasApiReplyWrapper()
{
    return bool(apiReplyWrapper());
}

WebApiProtocolProxy *HttpsNetworkRequestManager::createApiRequest(Operation op,
                                                                  const QNetworkRequest &request)
{
    if (!apiReplyWrapper()) {
        qWarning("createApiRequest: no document-interface reply wrapper is registered; request to %s dropped",
                 qPrintable(request.url().toDisplayString()));
        return nullptr;
    }
    return apiReplyWrapper()(sendApiRequest(op, request), this);
}

QNetworkReply *HttpsNetworkRequestManager::sendApiRequest(Operation op, const QNetworkRequest &request)
{
    QNetworkReply *reply = nullptr;
    switch (op) {
    case PostOperation:
        reply = post(request, QByteArray());
        break;
    case GetOperation:
        reply = get(request);
        break;
    default:
        reply = head(request);
        break;
    }
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}
