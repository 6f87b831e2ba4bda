#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;

// A reply that follows HTTP redirections for application requests. It issues GET requests through
// its parent manager and delivers the first response that is not a redirection, at most the fifth
// response; a sixth fails with ProtocolFailure "Error : Too many redirections". Relative targets
// are resolved against the URL last requested. Progress of redirection answers is not passed on.
//
// Every outcome ends with finished(), the construction failures included (emitted from the event
// loop so the creator can connect first).
class NetworkReplyEx : public QNetworkReply
{
    Q_OBJECT

public:
    static constexpr int MaxResponses = 5;

    NetworkReplyEx(const QNetworkRequest &request, QObject *manager);
    ~NetworkReplyEx() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    qint64 size() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

    // The reply currently followed (null after a failure that dropped it).
    QNetworkReply *innerReply() const { return m_reply; }
    int responseCount() const { return m_responseCount; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private slots:
    void processReplyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void processReplyFinished();

private:
    void follow(QNetworkReply *reply);
    void failLater(NetworkError code, const QString &text);
    void finishWithError(NetworkError code, const QString &text);

    QNetworkAccessManager *m_manager = nullptr;
    // Guarded: the manager deletes all its replies when it goes, inner ones possibly first.
    QPointer<QNetworkReply> m_reply;
    bool m_progressStarted = false;
    int m_responseCount = 0;
    QNetworkRequest m_request;
    QUrl m_currentUrl;
};
