#pragma once

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

// The manager a web page hands to the web engine. It forwards every request to the shared manager
// and re-emits the shared manager's signals as its own, so the engine sees them as coming from its
// page's manager (finished() and sslErrors() of replies requested through the proxy reach it once,
// from Qt itself). The first request for the main-frame URL that the page announced with
// setMainFrameUrl() gets the page's error handling: the reply's errorOccurred() goes to the page's
// slot acceptFailedReply(QNetworkReply::NetworkError) and its sslErrors() to the page's slot
// handleSslErrors(QList<QSslError>).
class NetworkAccessManagerProxy : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit NetworkAccessManagerProxy(QObject *parent = nullptr);

    void attachManager(QNetworkAccessManager *shared);
    // The page (a WebPageEx) that owns this proxy and has the two slots named above.
    void setPage(QObject *page);
    void setMainFrameUrl(const QUrl &url);

    QNetworkAccessManager *sharedManager() const { return m_manager; }
    QUrl mainFrameUrl() const { return m_mainFrameUrl; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;

private:
    QPointer<QObject> m_page;
    QPointer<QNetworkAccessManager> m_manager;
    QUrl m_mainFrameUrl;
};
