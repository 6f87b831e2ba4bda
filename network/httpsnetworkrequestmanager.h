#pragma once

#include <QNetworkAccessManager>

#include <functional>

class WebApiProtocolProxy;

// Base of the shared manager: builds the replies of the store's document interface.
//
// The wrapper class WebApiProtocolProxy belongs to the document service, which links above this
// library, so the service registers how to build it once at start-up:
//
//     HttpsNetworkRequestManager::setApiReplyWrapper(
//         [](QNetworkReply *reply, HttpsNetworkRequestManager *manager) {
//             return new WebApiProtocolProxy(reply, manager);
//         });
//
// Until a wrapper is registered createApiRequest() sends nothing and returns null.
class HttpsNetworkRequestManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using ApiReplyWrapper =
        std::function<WebApiProtocolProxy *(QNetworkReply *reply, HttpsNetworkRequestManager *manager)>;

    explicit HttpsNetworkRequestManager(QObject *parent = nullptr);

    static void setApiReplyWrapper(ApiReplyWrapper wrapper);
    static bool hasApiReplyWrapper();

    // Sends the request (PostOperation: an empty body; GetOperation: get; anything else: head),
    // makes the reply delete itself once finished and wraps it. The caller owns the wrapper.
    WebApiProtocolProxy *createApiRequest(Operation op, const QNetworkRequest &request);

    // The sending half of createApiRequest(), for callers that wrap the reply themselves. The reply
    // deletes itself later once it has finished.
    QNetworkReply *sendApiRequest(Operation op, const QNetworkRequest &request);
};
