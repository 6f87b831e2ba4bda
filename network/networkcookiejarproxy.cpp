/*
 * Forwards both cookie calls to the shared jar, held through a QPointer; once that jar is gone,
 * lookups return no cookies and sets return false.
 */
#include "network/networkcookiejarproxy.h"

NetworkCookieJarProxy::NetworkCookieJarProxy(QNetworkCookieJar *shared, QObject *parent)
    : QNetworkCookieJar(parent), m_jar(shared)
{
}

QList<QNetworkCookie> NetworkCookieJarProxy::cookiesForUrl(const QUrl &url) const
{
    return m_jar ? m_jar->cookiesForUrl(url) : QList<QNetworkCookie>();
}

bool NetworkCookieJarProxy::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return m_jar && m_jar->setCookiesFromUrl(cookieList, url);
}
