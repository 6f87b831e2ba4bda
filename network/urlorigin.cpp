#include "network/urlorigin.h"

#include <QString>
#include <QUrl>

namespace {

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    // Other schemes keep -1, which matches only another URL of that scheme without a port.
    return -1;
}

struct Origin
{
    QString scheme;
    QString host;
    int port = -1;

    bool operator==(const Origin &other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

bool originOf(const QUrl &url, Origin *origin)
{
    if (!url.isValid() || url.isRelative())
        return false;
    origin->scheme = url.scheme().toLower();
    // The encoded form compares international names by their one spelling on the wire.
    origin->host = url.host(QUrl::FullyEncoded).toLower();
    origin->port = url.port(defaultPort(origin->scheme));
    return !origin->host.isEmpty();
}

} // namespace

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    Origin first;
    Origin second;
    return originOf(a, &first) && originOf(b, &second) && first == second;
}
