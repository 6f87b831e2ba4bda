/*
 * Works out the store's base URL from configured text or the built-in address, keeps one per
 * process, and derives the help and manifest addresses and the store-origin check from it.
 */
#include "network/storeaddress.h"

#include "folvaneconfig.h"
#include "network/urlorigin.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

QUrl storeBaseUrlFrom(const QByteArray &environmentValue)
{
    const QByteArray text = environmentValue.trimmed();
    // StrictMode makes malformed text invalid instead of repairing it; a bare name without a
    // scheme parses as a path with no host and is refused too.
    QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!text.isEmpty() && (!url.isValid() || url.host().isEmpty() ||
                            (scheme != QLatin1String("https") && scheme != QLatin1String("http")))) {
        qWarning("FOLVANE_STORE_URL is not an absolute http(s) address; the built-in store address is used");
        url.clear();
    }
    if (text.isEmpty() || url.isEmpty())
        url = QUrl(QStringLiteral(FOLVANE_STORE_BASE_URL));
    // Without the slash, resolved() would replace the last segment: base ".../shop" with "help/"
    // gives ".../help/" instead of ".../shop/help/".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

namespace {

QUrl &configuredBaseUrl()
{
    // Starts at the built-in address until setStoreBaseUrl() replaces it.
    static QUrl url = storeBaseUrlFrom(QByteArray());
    return url;
}

} // namespace

QUrl storeBaseUrl()
{
    return configuredBaseUrl();
}

void setStoreBaseUrl(const QUrl &url)
{
    // The URL goes through the same checks as environment text, so an unusable one restores the
    // built-in address.
    configuredBaseUrl() = storeBaseUrlFrom(url.toEncoded());
}

QUrl storeDerivedUrl(const QUrl &storeBase, const QString &builtIn, const QString &relativePath)
{
    if (!builtIn.trimmed().isEmpty())
        return QUrl(builtIn.trimmed());
    return storeBase.resolved(QUrl(relativePath));
}

QUrl helpSiteUrl()
{
    return storeDerivedUrl(storeBaseUrl(), QStringLiteral(FOLVANE_HELP_URL), QStringLiteral("help/"));
}

QUrl updateManifestUrl()
{
    return storeDerivedUrl(storeBaseUrl(), QStringLiteral(FOLVANE_UPDATE_MANIFEST_URL),
                           QStringLiteral("win/manifest.ini"));
}

QString storeHostName()
{
    return storeBaseUrl().host().toLower();
}

bool isStoreHttpsUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           isSameOrigin(url, storeBaseUrl());
}
