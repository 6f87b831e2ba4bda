/*
 * Keeps cookies in memory in a tree of domain-label nodes and mirrors each persistent cookie into
 * one file per cookie domain in the cookie directory. setCookiesFromUrl checks the path length and
 * domain, looks for a cookie with the same name, path and labels among the candidates, removes it
 * from the tree and its file, then adds the new one to both; an expired cookie only deletes.
 * cookiesForUrl gathers candidates for the host and its parent domains, filters them by path,
 * secure flag and expiry, and puts longer paths first. The constructor fills the tree from the
 * stored files.
 */
#include "network/networkcookiejarex.h"

#include "network/cookiedomainnode.h"
#include "network/networkaccessmanagerex.h"
#include "network/savefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// setCookiesFromUrl skips any cookie whose path is longer than this, so it is neither set nor used
// to delete.
constexpr int MaxCookiePathLength = 1000;

// Owner-only permissions: the folder keeps the execute bit so the owner can enter it; the files
// only get read and write.
const QFileDevice::Permissions UserOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions UserOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Names of session cookies that an answer the network cache can deliver for the URL may not
// replace; see setCookiesFromUrl.
bool isGuardedSessionCookie(const QByteArray &name)
{
    return name == "FedAuth" || name == "ASP.NET_SessionId" || name == "FedAuth1";
}

// Session cookies have no expiration date, so they never count as expired; other cookies expire
// once their date is before now.
bool isExpired(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() < now;
}

// Tree keys are lowercased and lose outer dots, so "Example.COM", "example.com" and ".example.com"
// all reach the same node.
QStringList treeLabels(const QString &domain)
{
    return NetworkCookieJarEx::domainLabels(domain.toLower());
}

// Hidden entries are listed because a domain with a leading dot, such as ".example.com", gives a
// hidden file name; symbolic links are skipped.
QStringList storedFileNames(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
}

QList<QNetworkCookie> readCookieFile(const QString &path)
{
    QList<QNetworkCookie> cookies;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cookies;
    // Each non-empty line is parsed as Set-Cookie text; a file that cannot be opened reads as no
    // cookies.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            cookies += QNetworkCookie::parseCookies(line);
    }
    return cookies;
}

// Replaces the file in one step so that a crash leaves either the old or the new content; an empty
// list removes the file.
void writeCookieFile(const QString &path, const QList<QNetworkCookie> &cookies)
{
    // Deleting instead of writing an empty file keeps only domains that still hold cookies in the
    // directory.
    if (cookies.isEmpty()) {
        QFile::remove(path);
        return;
    }
    // QSaveFile writes to a temporary file and only replaces path when commitSaveFile succeeds.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Cannot write the cookie file %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return;
    }
    // Set on the temporary file before any cookie is written into it.
    file.setPermissions(UserOnlyFile);
    for (const QNetworkCookie &cookie : cookies)
        file.write(cookie.toRawForm(QNetworkCookie::Full) + '\n');
    QString error;
    // After a successful commit the permissions are set again on the replaced file at path.
    if (!commitSaveFile(file, &error))
        qWarning("Cannot write the cookie file %s: %s", qPrintable(path), qPrintable(error));
    else
        QFile::setPermissions(path, UserOnlyFile);
}

} // namespace

// The root node must exist before loadStoredCookies runs, since it fills the tree.
NetworkCookieJarEx::NetworkCookieJarEx(const QString &cookieDirectory, QObject *parent)
    : QNetworkCookieJar(parent), m_root(std::make_unique<CookieDomainNode>()),
      m_cookieDirectory(cookieDirectory)
{
    loadStoredCookies();
}

NetworkCookieJarEx::~NetworkCookieJarEx() = default;

QStringList NetworkCookieJarEx::domainLabels(const QString &domain)
{
    QStringList labels = domain.split(QLatin1Char('.'));
    while (!labels.isEmpty() && labels.constFirst().isEmpty())
        labels.removeFirst();
    while (!labels.isEmpty() && labels.constLast().isEmpty())
        labels.removeLast();
    return labels;
}

bool NetworkCookieJarEx::acceptsDomain(const QString &domain, const QUrl &url)
{
    const QStringList labels = domainLabels(domain.simplified().toLower().remove(QLatin1Char(' ')));
    if (labels.isEmpty())
        return false;
    // A single-label domain is allowed only if it is "localhost": outright for file URLs,
    // otherwise only when the host's last label is localhost.
    if (labels.size() == 1) {
        if (labels.constFirst() != QLatin1String("localhost"))
            return false;
        if (url.scheme() == QLatin1String("file"))
            return true;
    }
    QStringList hostLabels = url.host().toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // A domain with more labels than the host can never be a suffix of it.
    if (hostLabels.isEmpty() || labels.size() > hostLabels.size())
        return false;
    hostLabels = hostLabels.mid(hostLabels.size() - labels.size());
    return hostLabels == labels;
}

// For a, b, example, com it reads the nodes of a.b.example.com, b.example.com and example.com,
// never com alone; with two labels or fewer only the exact node is read.
QList<QNetworkCookie> NetworkCookieJarEx::candidates(const QStringList &labels) const
{
    QList<QNetworkCookie> result;
    if (labels.isEmpty())
        return result;
    if (const CookieDomainNode *node = m_root->find(labels))
        result += node->cookies;
    for (QStringList parent = labels.mid(1); labels.size() > 2 && parent.size() >= 2; parent.removeFirst()) {
        if (const CookieDomainNode *node = m_root->find(parent))
            result += node->cookies;
    }
    return result;
}

// The node is found through the cookie's own domain, so the cookie must sit under those labels.
void NetworkCookieJarEx::removeFromTree(const QNetworkCookie &cookie) const
{
    m_root->removeCookie(treeLabels(cookie.domain()), cookie);
}

bool NetworkCookieJarEx::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    // Without a host there is nothing to scope a cookie to.
    if (url.isEmpty() || url.host().isEmpty())
        return false;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString defaultPath = url.path();
    // Default path is the request path up to its last slash: "/a/b/page.html" gives "/a/b/"; an
    // empty path gives -1 + 1 = 0, so "/" is used.
    defaultPath.truncate(defaultPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (defaultPath.isEmpty())
        defaultPath = QStringLiteral("/");

    bool result = false;
    for (QNetworkCookie cookie : cookieList) {
        if (cookie.path().size() > MaxCookiePathLength)
            continue;
        // Decided before the defaults are filled in; an expired cookie only removes its match and
        // is never stored.
        const bool deletion = isExpired(cookie, now);
        if (cookie.path().isEmpty())
            cookie.setPath(defaultPath);
        // A cookie without a domain is tied to the request host, lowercased.
        if (cookie.domain().isEmpty()) {
            const QString host = url.host().toLower();
            if (host.isEmpty())
                continue;
            cookie.setDomain(host);
        } else if (!acceptsDomain(cookie.domain(), url)) {
            continue;
        }

        // Matching by labels makes ".example.com" and "example.com" the same domain, so each name,
        // path and domain appears at most once.
        const QStringList labels = treeLabels(cookie.domain());
        const QList<QNetworkCookie> present = candidates(labels);
        const auto existing = std::find_if(present.cbegin(), present.cend(), [&](const QNetworkCookie &c) {
            return c.name() == cookie.name() && c.path() == cookie.path() && treeLabels(c.domain()) == labels;
        });
        if (existing != present.cend()) {
            // An existing guarded session cookie is kept when the cache can serve the URL;
            // getIsUrlCached fills cached during the emit. Deletions always go through.
            if (!deletion && isGuardedSessionCookie(cookie.name())) {
                bool cached = false;
                emit getIsUrlCached(url, cached);
                if (cached)
                    continue;
            }
            // The old cookie leaves both the tree and its file before the new one is added.
            removeFromTree(*existing);
            removeStoredCookie(*existing);
        }
        // Session cookies go into the tree too; storeCookie keeps them off the disk.
        if (!deletion) {
            result = true;
            m_root->findOrCreate(labels)->cookies.append(cookie);
            storeCookie(cookie);
        }
    }
    return result;
}

QList<QNetworkCookie> NetworkCookieJarEx::cookiesForUrl(const QUrl &url) const
{
    // File URLs read the cookies kept under "localhost", the only single-label domain
    // acceptsDomain lets them set.
    const QString host = url.scheme() == QLatin1String("file") ? QStringLiteral("localhost") : url.host();
    const QList<QNetworkCookie> found = candidates(treeLabels(host));
    if (found.isEmpty())
        return {};

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Both paths end in '/' before the prefix test: cookie path "/a" matches "/a" and "/a/b" but
    // not "/ab", since "/ab/" does not start with "/a/".
    QString urlPath = url.path();
    if (!urlPath.endsWith(QLatin1Char('/')))
        urlPath += QLatin1Char('/');
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    QList<QNetworkCookie> result;
    for (const QNetworkCookie &cookie : found) {
        QString path = cookie.path();
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        if (!urlPath.startsWith(path))
            continue;
        if (cookie.isSecure() && !secure)
            continue;
        // Expired cookies met here are removed from the memory tree only.
        if (isExpired(cookie, now)) {
            removeFromTree(cookie);
            continue;
        }
        result.append(cookie);
    }
    // The stable sort keeps candidate order, exact domain before its parents, among paths of equal
    // length.
    std::stable_sort(result.begin(), result.end(), [](const QNetworkCookie &a, const QNetworkCookie &b) {
        return a.path().size() > b.path().size();
    });
    return result;
}

void NetworkCookieJarEx::storeCookie(const QNetworkCookie &cookie)
{
    // Session cookies stay in memory. The domain text becomes the file name, so a domain that
    // holds '/' or is "." or ".." is not written, as it would not name a plain file in the
    // directory.
    const QString domain = cookie.domain();
    if (cookie.isSessionCookie() || domain.isEmpty() || domain.contains(QLatin1Char('/')) ||
        domain == QLatin1String(".") || domain == QLatin1String(".."))
        return;
    // The directory is created on first use and restricted to the owner.
    if (!QDir(m_cookieDirectory).exists()) {
        QDir().mkpath(m_cookieDirectory);
        QFile::setPermissions(m_cookieDirectory, UserOnlyFolder);
    }
    const QString path = QDir(m_cookieDirectory).filePath(domain);
    // The caller has already removed any matching cookie from this file, so appending does not
    // repeat it.
    QList<QNetworkCookie> stored = readCookieFile(path);
    stored.append(cookie);
    writeCookieFile(path, stored);
}

void NetworkCookieJarEx::removeStoredCookie(const QNetworkCookie &cookie)
{
    // Matches exact domain text, name and path; only the first match is removed, and the file is
    // deleted once it becomes empty.
    const QString domain = cookie.domain();
    if (domain.isEmpty() || domain.contains(QLatin1Char('/')))
        return;
    const QString path = QDir(m_cookieDirectory).filePath(domain);
    if (!QFile::exists(path))
        return;
    QList<QNetworkCookie> stored = readCookieFile(path);
    const auto match = std::find_if(stored.begin(), stored.end(), [&](const QNetworkCookie &c) {
        return c.name() == cookie.name() && c.domain() == domain && c.path() == cookie.path();
    });
    if (match == stored.end())
        return;
    stored.erase(match);
    writeCookieFile(path, stored);
}

// Every file is read whatever its name, and each cookie is placed by its own domain. Expired
// cookies load as well; cookiesForUrl drops them later. When nothing loads, the tree stays as it
// was.
void NetworkCookieJarEx::loadStoredCookies()
{
    QList<QNetworkCookie> loaded;
    const QDir directory(m_cookieDirectory);
    for (const QString &name : storedFileNames(m_cookieDirectory))
        loaded += readCookieFile(directory.filePath(name));
    if (loaded.isEmpty())
        return;
    m_root->clear();
    for (const QNetworkCookie &cookie : loaded)
        m_root->findOrCreate(treeLabels(cookie.domain()))->cookies.append(cookie);
}

// Deletes the stored files only; the tree and the directory remain.
void NetworkCookieJarEx::clearPersistentData()
{
    const QDir directory(m_cookieDirectory);
    if (!directory.exists())
        return;
    for (const QString &name : storedFileNames(m_cookieDirectory))
        QFile::remove(directory.filePath(name));
}

void NetworkCookieJarEx::clearAll()
{
    m_root->clear();
    clearPersistentData();
}
