#include "network/storeaddress.h"

#include "folvaneconfig.h"

#include <QString>
#include <QUrl>

namespace {

QUrl readStoreBaseUrl()
{
    QUrl url;
    const QByteArray fromEnvironment = qgetenv("FOLVANE_STORE_URL").trimmed();
    if (!fromEnvironment.isEmpty()) {
        url = QUrl::fromUserInput(QString::fromUtf8(fromEnvironment));
        if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
            qWarning("FOLVANE_STORE_URL is not an absolute URL; the built-in store address is used");
            url.clear();
        }
    }
    if (url.isEmpty())
        url = QUrl(QStringLiteral(FOLVANE_STORE_BASE_URL));
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

} // namespace

QUrl storeBaseUrl()
{
    static const QUrl url = readStoreBaseUrl();
    return url;
}

QString storeHostName()
{
    return storeBaseUrl().host().toLower();
}

bool isStoreHttpsUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty() &&
           url.host().toLower() == storeHostName();
}
