#pragma once

#include "network/httpsnetworkrequestmanager.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include <memory>
#include <optional>

class NetworkCookieJarEx;
class NetworkDualCache;
class PageImageReplyFactory;
class WebPageForUserAgent;

// The application's one network access manager; every request of the client passes through it.
//
// - Each request gets the web engine's user agent and loses a default port (https:443, http:80).
// - Routing is by two marker attributes set by the application's request builders, never by URL:
//   PageImageAttribute holding pageImageMarker() goes to the page-image reply factory (without one
//   such requests fail with ProtocolUnknownError and "Application error : Page images are not
//   available"),
//   RedirectionAttribute holding redirectionMarker() goes to a NetworkReplyEx (follows
//   redirections), anything else is an ordinary reply. The marker of the chosen route is cleared
//   before its reply is built, so the reply's own requests through this manager take the next
//   route (a page-image request that also carries the redirection marker downloads its page with
//   a NetworkReplyEx). Markers are attributes and never reach the wire.
// - Finished replies are watched for the store's synchronisation headers (honoured only on https
//   answers of the store host) and the first successful web answer emits canCheckUpdates() once.
// - No TLS error is ignored unless the user accepted the host with acceptHost(), for this session.
// - It owns the cookie jar and the dual cache under <settings directory>/<application>/CacheDir.
class NetworkAccessManagerEx : public HttpsNetworkRequestManager
{
    Q_OBJECT

public:
    static constexpr QNetworkRequest::Attribute RedirectionAttribute = QNetworkRequest::User;
    static constexpr QNetworkRequest::Attribute PageImageAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 1);

    // The values that mark a request; they are never sent.
    static QByteArray redirectionMarker(); // "X-Folv-Redirection-Required"
    static QByteArray pageImageMarker();   // "application/x-folvane-page"

    // The disk cache and the cookies go below settingsDirectory, the folder of the settings file.
    NetworkAccessManagerEx(const QString &settingsDirectory, QObject *parent);
    ~NetworkAccessManagerEx() override;

    // <settings directory>/<application name>/CacheDir: the disk cache; the cookies live in its
    // sub-folder "Cookies".
    static QString cacheDirectoryIn(const QString &settingsDirectory);
    QString cacheDirectory() const { return m_cacheDirectory; }

    // Builds the replies of requests marked with PageImageAttribute. The factory is not owned and
    // must outlive the requests it builds; null fails such requests.
    void setPageImageReplyFactory(PageImageReplyFactory *factory) { m_pageImageReplies = factory; }

    // Number of requests this manager has created.
    int requestCount() const { return m_requestCount; }

    // The user accepted the certificate warning for this URL's host: TLS errors of that host are
    // ignored from now on, for as long as this manager lives. When a certificate of the host was
    // refused before, only that certificate is accepted.
    void acceptHost(const QUrl &url);
    bool isHostAccepted(const QUrl &url) const;

    NetworkCookieJarEx *cookieJarEx() const { return m_cookieJar; }
    NetworkDualCache *dualCache() const { return m_cache; }

    // Trusts the PEM certificates of the file at path, in addition to the system's CA list, for
    // the https requests of this manager (an empty path adds nothing). Returns how many
    // certificates were added; a certificate trusted already is not counted again.
    int addExtraCaCertificates(const QString &path);

signals:
    void syncDataAppeared(bool allowSync, QByteArray json);
    void canCheckUpdates();

public slots:
    void processErrorReply();
    void processFinishedReply();
    void processFinishedSettingsReply();
    void processSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void reportStatusOfUrlCache(const QUrl &url, bool &isCached);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;

private:
    // Marks url in the cache while the network is asked for it (see NetworkDualCache).
    void expectNetworkAnswer(QNetworkReply *reply, const QUrl &url);
    void checkErrorReply(QNetworkReply *reply);

    QString m_cacheDirectory;
    // The default TLS configuration with the extra CA certificates; unset while there are none.
    std::optional<QSslConfiguration> m_sslConfiguration;
    QSet<QString> m_acceptedHosts;
    // Certificates the user accepted per host, and the last refused one per host (for acceptHost).
    QHash<QString, QList<QSslCertificate>> m_acceptedCertificates;
    QHash<QString, QList<QSslCertificate>> m_refusedCertificates;
    std::unique_ptr<WebPageForUserAgent> m_userAgentPage;
    NetworkDualCache *m_cache = nullptr;
    NetworkCookieJarEx *m_cookieJar = nullptr;
    PageImageReplyFactory *m_pageImageReplies = nullptr;
    int m_requestCount = 0;
    bool m_updateCheckSignalled = false;
};
