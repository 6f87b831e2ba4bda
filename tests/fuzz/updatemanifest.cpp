// The update manifest, read as the update check reads it: an INI text whose [LatestVersion] names a
// Version and a Url; the link must be offered only when it is https on the store's domain or on the
// manifest's own host, and the version compared with the client's own.

#include "settings/updaterwidget.h"

#include <QByteArray>
#include <QSettings>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QTemporaryFile file;
    if (!file.open())
        return 0;
    file.write(body);
    file.close();
    QSettings manifest(file.fileName(), QSettings::IniFormat);
    const QString version = manifest.value(QStringLiteral("LatestVersion/Version")).toString();
    const QUrl url = manifest.value(QStringLiteral("LatestVersion/Url")).toUrl();
    if (UpdaterWidget::isUsableVersion(version))
        UpdaterWidget::isNewerVersion(version);
    if (UpdaterWidget::isOfferedLink(url, QStringLiteral("store.example"),
                                     QStringLiteral("updates.example"))) {
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            std::abort();
        const QString host = url.host().toLower();
        if (host != QLatin1String("store.example") && !host.endsWith(QLatin1String(".store.example")) &&
            host != QLatin1String("updates.example"))
            std::abort();
    }
    return 0;
}
