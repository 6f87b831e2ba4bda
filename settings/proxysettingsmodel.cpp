/*
 * Collects the proxy settings held by the user's other programs and serves them as a list model
 * for the import menu. The constructor runs the readers once, in this order: Firefox profiles,
 * then Opera (only if its prefs file exists), then the environment. It keeps the results in
 * m_entries, and nothing rereads them later. Row 0 of the model is a translatable header and row n
 * holds entry n-1, so rowCount is one more than the entry count. ProxyRole hands out the
 * QNetworkProxy of an entry row wrapped in a QVariant.
 */
#include "settings/proxysettingsmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTextStream>
#include <QUrl>

namespace {

// The part of a pref line after the first comma: `user_pref("name", VALUE);` gives ` VALUE);`.
QString afterFirstComma(const QString &line)
{
    // A line without a comma gives an empty string, so both value readers below fail and return
    // their empty or -1 result.
    const int comma = line.indexOf(QLatin1Char(','));
    return comma < 0 ? QString() : line.mid(comma + 1);
}

// Returns the text between the first two double quotes after the comma: ` "proxy.local");` gives
// proxy.local. A missing quote gives an empty string, which the callers treat as unset.
QString stringValue(const QString &line)
{
    const QString rest = afterFirstComma(line);
    const int first = rest.indexOf(QLatin1Char('"'));
    if (first < 0)
        return QString();
    const int second = rest.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0)
        return QString();
    return rest.mid(first + 1, second - first - 1);
}

// Reads the number before the closing parenthesis: ` 3128);` trims to `3128);`, is cut to `3128`
// and gives 3128. Text that is not a whole number gives -1.
int intValue(const QString &line)
{
    QString rest = afterFirstComma(line).trimmed();
    const int close = rest.indexOf(QLatin1Char(')'));
    if (close >= 0)
        rest = rest.left(close).trimmed();
    bool ok = false;
    const int value = rest.toInt(&ok);
    return ok ? value : -1;
}

// Copies the process environment into the map form that the second constructor takes, so both
// constructors run the same readers.
QMap<QString, QString> processEnvironment()
{
    QMap<QString, QString> map;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys())
        map.insert(key, environment.value(key));
    return map;
}

} // namespace

ProxySettingsModel::ProxySettingsModel(QObject *parent)
    : ProxySettingsModel(QDir::homePath(), processEnvironment(), parent)
{
}

ProxySettingsModel::ProxySettingsModel(const QString &homeFolder, const QMap<QString, QString> &environment,
                                       QObject *parent)
    : QAbstractListModel(parent)
{
    // Registers QNetworkProxy with the meta-type system under its name before any row hands one
    // out through ProxyRole.
    qRegisterMetaType<QNetworkProxy>("QNetworkProxy");
    // Only the header caption is translated; the entry captions below are fixed text.
    retranslate();
    // Each profile with a path gives an entry, found or not. Opera adds one entry only when its
    // file exists. The environment always adds its entry last.
    m_entries += readFirefoxProfiles(homeFolder + QStringLiteral("/.mozilla/firefox"));
    const QString opera = homeFolder + QStringLiteral("/.opera/operaprefs.ini");
    if (QFileInfo::exists(opera))
        m_entries.append(readOperaPrefs(opera));
    m_entries.append(readEnvironment(environment));
}

void ProxySettingsModel::retranslate()
{
    m_headerCaption = tr("Choose from list...");
    // Only row 0 depends on the language, so only that row is reported as changed to attached
    // views.
    emit dataChanged(index(0), index(0));
}

int ProxySettingsModel::rowCount(const QModelIndex &parent) const
{
    // The extra row is the header at row 0. A valid parent gives 0 because the list has no
    // children.
    return parent.isValid() ? 0 : m_entries.size() + 1;
}

QVariant ProxySettingsModel::data(const QModelIndex &index, int role) const
{
    // A row equal to m_entries.size() is still valid: with two entries, rows 0 to 2 exist and row
    // 2 reads entry 1.
    if (!index.isValid() || index.row() > m_entries.size())
        return QVariant();
    if (index.row() == 0)
        return role == Qt::DisplayRole ? QVariant(m_headerCaption) : QVariant();
    const ProxyImportEntry &entry = m_entries.at(index.row() - 1);
    if (role == Qt::DisplayRole)
        return entry.caption;
    if (role == ProxyRole)
        return QVariant::fromValue(entry.proxy);
    return QVariant();
}

// Scans prefs.js line by line and builds the proxy from the http and socks host and port prefs;
// network.proxy.type decides at the end.
QNetworkProxy ProxySettingsModel::readFirefoxPrefs(const QString &prefsFile)
{
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    int typePref = -1;
    QFile file(prefsFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return proxy;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.contains(QLatin1String("\"network.proxy.http\""))) {
            const QString host = stringValue(line);
            if (!host.isEmpty()) {
                // An HTTP host replaces an earlier SOCKS host, and a later socks host line is then
                // ignored. Each port line checks the type set so far, so the resulting port
                // depends on the order of the lines in the file.
                proxy.setType(QNetworkProxy::HttpProxy);
                proxy.setHostName(host);
            }
        } else if (line.contains(QLatin1String("\"network.proxy.http_port\""))) {
            const int port = intValue(line);
            if (proxy.type() != QNetworkProxy::Socks5Proxy)
                proxy.setPort(quint16(port));
        } else if (line.contains(QLatin1String("\"network.proxy.socks\""))) {
            const QString host = stringValue(line);
            if (!host.isEmpty() && proxy.type() != QNetworkProxy::HttpProxy) {
                proxy.setType(QNetworkProxy::Socks5Proxy);
                proxy.setHostName(host);
            }
        } else if (line.contains(QLatin1String("\"network.proxy.socks_port\""))) {
            const int port = intValue(line);
            if (proxy.type() != QNetworkProxy::HttpProxy)
                proxy.setPort(quint16(port));
        } else if (line.contains(QLatin1String("\"network.proxy.type\""))) {
            typePref = intValue(line);
        }
    }
    // Type 0 gives a plain NoProxy. Type 1 keeps the manual proxy. Any other value, or a missing
    // pref (-1), gives DefaultProxy with host and port kept.
    if (typePref == 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (typePref != 1)
        proxy.setType(QNetworkProxy::DefaultProxy);
    return proxy;
}

QList<ProxyImportEntry> ProxySettingsModel::readFirefoxProfiles(const QString &firefoxFolder)
{
    QList<ProxyImportEntry> entries;
    // Without a Firefox folder there are no profile entries at all.
    if (!QFileInfo(firefoxFolder).isDir())
        return entries;
    QSettings profiles(firefoxFolder + QStringLiteral("/profiles.ini"), QSettings::IniFormat);
    for (const QString &group : profiles.childGroups()) {
        // Skips groups such as General whose names do not start with Profile.
        if (!group.startsWith(QLatin1String("Profile"), Qt::CaseInsensitive))
            continue;
        profiles.beginGroup(group);
        const QString path = profiles.value(QStringLiteral("Path")).toString();
        // IsRelative defaults to 1, so a group without it is read as a folder below the Firefox
        // folder.
        const bool relative = profiles.value(QStringLiteral("IsRelative"), 1).toInt() != 0;
        profiles.endGroup();
        if (path.isEmpty())
            continue;
        const QString folder = relative ? firefoxFolder + QLatin1Char('/') + path : path;
        ProxyImportEntry entry;
        entry.proxy = readFirefoxPrefs(folder + QStringLiteral("/prefs.js"));
        // A path such as abc.default gives the caption Mozilla; any other path in group Profile1
        // gives Mozilla - Profile1.
        entry.caption = path.endsWith(QLatin1String(".default"), Qt::CaseInsensitive)
                            ? QStringLiteral("Mozilla")
                            : QStringLiteral("Mozilla - %1").arg(group);
        // found is false only when the prefs left the type at DefaultProxy, so a profile set to no
        // proxy is still offered.
        entry.found = entry.proxy.type() != QNetworkProxy::DefaultProxy;
        entries.append(entry);
    }
    return entries;
}

// Uses HTTP server when Use HTTP is nonzero and HTTPS server only otherwise. The value
// proxy.local:3128 gives host proxy.local and port 3128; a missing or non-numeric port leaves the
// port unset.
ProxyImportEntry ProxySettingsModel::readOperaPrefs(const QString &operaprefsFile)
{
    ProxyImportEntry entry;
    entry.caption = QStringLiteral("Opera");
    QSettings prefs(operaprefsFile, QSettings::IniFormat);
    prefs.beginGroup(QStringLiteral("Proxy"));
    const int useHttp = prefs.value(QStringLiteral("Use HTTP"), 0).toInt();
    const int useHttps = prefs.value(QStringLiteral("Use HTTPS"), 0).toInt();
    QString server;
    if (useHttp)
        server = prefs.value(QStringLiteral("HTTP server")).toString();
    else if (useHttps)
        server = prefs.value(QStringLiteral("HTTPS server")).toString();
    if (!server.isEmpty()) {
        const QStringList parts = server.split(QLatin1Char(':'));
        entry.proxy.setHostName(parts.at(0));
        bool ok = false;
        const int port = parts.value(1).toInt(&ok);
        if (ok)
            entry.proxy.setPort(quint16(port));
        if (useHttp || useHttps) {
            entry.proxy.setType(QNetworkProxy::HttpProxy);
            entry.found = true;
        }
    }
    return entry;
}

// Takes the first nonempty variable in the order of the list below; upper and lower case are both
// tried. Without one, the entry stays NoProxy and is not found.
ProxyImportEntry ProxySettingsModel::readEnvironment(const QMap<QString, QString> &environment)
{
    ProxyImportEntry entry;
    entry.caption = QStringLiteral("System (environment)");
    entry.proxy.setType(QNetworkProxy::NoProxy);
    QString value;
    for (const char *name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        value = environment.value(QLatin1String(name)).trimmed();
        if (!value.isEmpty())
            break;
    }
    if (value.isEmpty())
        return entry;
    if (!value.contains(QLatin1String("://")))
        value.prepend(QLatin1String("http://"));
    const QUrl url(value);
    if (!url.isValid() || url.host().isEmpty())
        return entry;
    const QString scheme = url.scheme().toLower();
    // The password of the variable is not taken over: the form asks for it, and it is kept in the
    // credential store when saved.
    entry.proxy.setType(scheme.startsWith(QLatin1String("socks")) ? QNetworkProxy::Socks5Proxy
                                                                  : QNetworkProxy::HttpProxy);
    entry.proxy.setHostName(url.host());
    entry.proxy.setPort(quint16(url.port(scheme.startsWith(QLatin1String("socks")) ? 1080 : 8080)));
    entry.proxy.setUser(url.userName());
    entry.found = true;
    return entry;
}
