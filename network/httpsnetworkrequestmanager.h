#pragma once

#include <QNetworkAccessManager>

// Base of the client's manager: sends the requests of the store's document interface. The document
// service wraps the replies in its own reply type.
class HttpsNetworkRequestManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit HttpsNetworkRequestManager(QObject *parent = nullptr);

    // Sends the request (PostOperation: an empty body; GetOperation: get; anything else: head) and
    // makes the reply delete itself later once it has finished.
    QNetworkReply *sendApiRequest(Operation op, const QNetworkRequest &request);
};
