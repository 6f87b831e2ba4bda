#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QStringList>

#include <memory>

class CookieDomainNode;
class QUrl;

// The application's cookie jar. Cookies live in memory in a tree keyed by domain labels (x.y.z is
// found at root -> z -> y -> x); every persistent cookie is also stored at once in a file per cookie
// domain inside the cookie directory, named exactly like the domain text, one Set-Cookie line each.
// The folder and files are readable by the user only and rewritten atomically.
//
// The store's session cookies ("FedAuth", "FedAuth1", "ASP.NET_SessionId") are not replaced by an
// answer that the network cache can deliver for the URL (getIsUrlCached), so that a page replayed
// from the cache does not reset the session.
class NetworkCookieJarEx : public QNetworkCookieJar
{
    Q_OBJECT

public:
    // A jar over the cookie files in cookieDirectory (the manager's: its cache folder's "Cookies").
    NetworkCookieJarEx(const QString &cookieDirectory, QObject *parent);
    ~NetworkCookieJarEx() override;

    QString cookieDirectory() const { return m_cookieDirectory; }

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

    // Labels of a domain text: split at ".", empty parts at either end dropped.
    static QStringList domainLabels(const QString &domain);
    // Whether a cookie naming `domain` may be set by an answer from `url`.
    static bool acceptsDomain(const QString &domain, const QUrl &url);

public slots:
    void clearAll();
    void clearPersistentData();

signals:
    // Asked with a direct connection: `result` is set when the emit returns.
    void getIsUrlCached(QUrl url, bool &result);

private:
    QList<QNetworkCookie> candidates(const QStringList &labels) const;
    void removeFromTree(const QNetworkCookie &cookie) const;
    void storeCookie(const QNetworkCookie &cookie);
    void removeStoredCookie(const QNetworkCookie &cookie);
    void loadStoredCookies();

    std::unique_ptr<CookieDomainNode> m_root;
    QString m_cookieDirectory;
};
