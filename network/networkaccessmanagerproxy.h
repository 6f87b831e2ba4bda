#pragma once

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

// The page side of a NetworkAccessManagerProxy (the page lives in a higher layer).
class MainFrameReplyWatcher
{
public:
    virtual ~MainFrameReplyWatcher() = default;
    // The reply of the main-frame request, just created; its signals have not fired yet.
    virtual void watchMainFrameReply(QNetworkReply *reply) = 0;
};

// The manager a web page hands to the web engine. It forwards every request to the shared manager
// and re-emits the shared manager's signals as its own, so the engine sees them as coming from its
// page's manager (finished() and sslErrors() of replies requested through the proxy reach it once,
// from Qt itself). The reply of the first request for the main-frame URL that the page announced
// with setMainFrameUrl() is handed to the page, which connects its own error handling to it.
class NetworkAccessManagerProxy : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit NetworkAccessManagerProxy(QObject *parent = nullptr);

    void attachManager(QNetworkAccessManager *shared);
    // The page that owns this proxy. Without a page the proxy serves its requests itself.
    void setPage(MainFrameReplyWatcher *page);
    void setMainFrameUrl(const QUrl &url);

    QNetworkAccessManager *sharedManager() const { return m_manager; }
    QUrl mainFrameUrl() const { return m_mainFrameUrl; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;

private:
    // The page owns the proxy, so it outlives it.
    MainFrameReplyWatcher *m_page = nullptr;
    QPointer<QNetworkAccessManager> m_manager;
    QUrl m_mainFrameUrl;
};
