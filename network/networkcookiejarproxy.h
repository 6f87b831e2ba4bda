#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>

// A page's cookie jar: forwards to the shared jar, which keeps every cookie. The web engine takes
// ownership of the jar it is given, so each page gets this proxy instead of the shared jar.
class NetworkCookieJarProxy : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit NetworkCookieJarProxy(QNetworkCookieJar *shared, QObject *parent = nullptr);

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

    QNetworkCookieJar *sharedJar() const { return m_jar; }

private:
    QPointer<QNetworkCookieJar> m_jar;
};
