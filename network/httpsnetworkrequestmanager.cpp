/*
 * Sends each store interface call as a post, get or head and makes each reply free itself.
 */
#include "network/httpsnetworkrequestmanager.h"

#include <QNetworkReply>

HttpsNetworkRequestManager::HttpsNetworkRequestManager(QObject *parent) : QNetworkAccessManager(parent) {}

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
    // The reply is deleted once control returns to the event loop after finished, so callers must
    // not keep the pointer past their finished handling.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}
