// Cookies: Set-Cookie headers of an answer from a host, through the jar's domain rules into its tree
// and its files (one per cookie domain), read back by a second jar over the same folder. The first
// line of the input is the answering host, the other lines are Set-Cookie headers.

#include "network/networkcookiejarex.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const int end = input.indexOf('\n');
    if (end < 0)
        return 0;
    const QUrl url(QStringLiteral("https://") + QString::fromUtf8(input.left(end)) + QStringLiteral("/a/b"));
    if (!url.isValid())
        return 0;
    QList<QNetworkCookie> cookies;
    for (const QByteArray &line : input.mid(end + 1).split('\n'))
        cookies += QNetworkCookie::parseCookies(line);
    for (const QNetworkCookie &cookie : cookies)
        NetworkCookieJarEx::acceptsDomain(cookie.domain(), url);

    QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    const QString cookieFolder = folder.path() + QStringLiteral("/Cookies");
    {
        NetworkCookieJarEx jar(cookieFolder, nullptr);
        jar.setCookiesFromUrl(cookies, url);
        jar.cookiesForUrl(url);
    }
    // A cookie's domain names its file: every file lies in the cookie folder itself.
    const QFileInfoList entries =
        QDir(folder.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() != QLatin1String("Cookies"))
            std::abort();
    }
    NetworkCookieJarEx reread(cookieFolder, nullptr);
    reread.cookiesForUrl(url);
    return 0;
}
