/*
 * Exercises NetworkCookieJarEx on a fresh temporary folder for each case. Cookies go in through
 * setCookiesFromUrl and come back through cookiesForUrl, and the files the jar writes under the
 * Cookies subfolder are read directly. Persistence is checked by building a second jar on the same
 * folder and asking it the same question. The session guard cases answer the jar's getIsUrlCached
 * signal, either from a lambda or through NetworkAccessManagerEx's own cache, to say whether an
 * answer was replayed from a cache.
 */
#include "network/networkaccessmanagerex.h"
#include "network/networkcookiejarex.h"
#include "network/networkdualcache.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCacheMetaData>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Wraps Qt's parser so every case builds its cookies from the same header text a server would
// send.
QList<QNetworkCookie> parse(const QByteArray &setCookie)
{
    return QNetworkCookie::parseCookies(setCookie);
}

// Renders each cookie as name=value in the order the jar returns them, so comparisons check both
// which cookies are sent and in what sequence.
QStringList names(const QList<QNetworkCookie> &cookies)
{
    QStringList result;
    for (const QNetworkCookie &cookie : cookies)
        result << QString::fromLatin1(cookie.name() + '=' + cookie.value());
    return result;
}

// An expiry one hour ahead makes a cookie persistent, so the jar writes it to a file; without
// Expires it stays a session cookie.
QByteArray inOneHour()
{
    return QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::RFC2822Date).toLatin1();
}

// A missing or unreadable file gives an empty array instead of failing, so the following
// comparison reports the mismatch.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCookieJar : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void domainRules_data();
    void domainRules();
    void deletionByPastExpiry();
    void pathsOrderAndSecure();
    void longPathIgnored();
    void sessionGuardAgainstCachedAnswers_data();
    void sessionGuardAgainstCachedAnswers();
    void sessionGuardWithTheManagersCache();
    void persistsAcrossInstances();
    void clearAllLeavesNothing();
    void storeIsUserOnly();

private:
    // Folder handed to the jar; the test never creates it, and the permission check below reads
    // whatever the jar made.
    QString cookieDir() const { return m_dir->filePath(QStringLiteral("Cookies")); }
    // Replaced in init, so each test function and each data row starts with an empty folder; the
    // previous QTemporaryDir removes its folder when destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCookieJar::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestCookieJar::domainRules_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("fileName"); // empty: nothing stored
    QTest::addColumn<QUrl>("sentTo");      // a URL that receives it when accepted

    // Every row but the last carries this expiry, so an accepted cookie is also written to a file.
    const QByteArray expires = "; Expires=" + inOneHour();
    // Domain=z has a single label, refused even though the host x.y.z ends in it.
    QTest::newRow("single label refused") << QUrl("https://x.y.z/") << "a=1; Domain=z" + expires << false
                                          << QString() << QUrl("https://x.y.z/");
    // The leading dot is kept in the file name, so .y.z and y.z end up in different files.
    QTest::newRow("leading-dot parent accepted, file named like it")
        << QUrl("https://x.y.z/") << "a=1; Domain=.y.z" + expires << true << ".y.z" << QUrl("https://w.y.z/");
    QTest::newRow("parent without dot")
        << QUrl("https://x.y.z/") << "a=1; Domain=y.z" + expires << true << "y.z" << QUrl("https://q.y.z/");
    QTest::newRow("sibling refused") << QUrl("https://x.y.z/") << "a=1; Domain=w.y.z" + expires << false
                                     << QString() << QUrl("https://w.y.z/");
    // v.x.y.z lies below the host, not above it, so the host may not set it.
    QTest::newRow("longer than host refused") << QUrl("https://x.y.z/") << "a=1; Domain=v.x.y.z" + expires
                                              << false << QString() << QUrl("https://v.x.y.z/");
    QTest::newRow("mixed-case host stored lower-case")
        << QUrl("https://WWW.Example.COM/") << "a=1" + expires << true << "www.example.com"
        << QUrl("https://www.example.com/");
    QTest::newRow("localhost by name") << QUrl("https://localhost:8443/") << "a=1; Domain=localhost" + expires
                                       << true << "localhost" << QUrl("https://localhost:9000/");
    // Accepted but without Expires, so no file is written and the expected file name is empty.
    QTest::newRow("session cookie kept in memory only")
        << QUrl("https://x.y.z/") << QByteArray("a=1") << true << QString() << QUrl("https://x.y.z/");
}

void TestCookieJar::domainRules()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, setCookie);
    QFETCH(bool, accepted);
    QFETCH(QString, fileName);
    QFETCH(QUrl, sentTo);

    NetworkCookieJarEx jar(cookieDir(), nullptr);
    // The return value says whether the cookie was added; a refused domain gives false and nothing
    // for sentTo.
    QCOMPARE(jar.setCookiesFromUrl(parse(setCookie), url), accepted);
    QCOMPARE(names(jar.cookiesForUrl(sentTo)), accepted ? QStringList{"a=1"} : QStringList());

    // Hidden is included because a file named after a leading-dot domain such as .y.z counts as
    // hidden on Unix-like systems.
    const QStringList files = QDir(cookieDir()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, fileName.isEmpty() ? QStringList() : QStringList{fileName});
    if (!fileName.isEmpty()) {
        const QNetworkCookie stored = jar.cookiesForUrl(sentTo).constFirst();
        // The file holds one cookie per line in full raw form, newline-terminated, as the single
        // accepted cookie here shows.
        QCOMPARE(fileContent(QDir(cookieDir()).filePath(fileName)),
                 stored.toRawForm(QNetworkCookie::Full) + '\n');
    }
}

void TestCookieJar::deletionByPastExpiry()
{
    NetworkCookieJarEx jar(cookieDir(), nullptr);
    const QUrl url("https://shop.example.com/");
    QVERIFY(jar.setCookiesFromUrl(parse("keep=1; Expires=" + inOneHour()), url));
    QVERIFY(jar.setCookiesFromUrl(parse("gone=1; Expires=" + inOneHour()), url));
    QCOMPARE(jar.cookiesForUrl(url).size(), 2);

    // A cookie with an existing name and an expiry in the past removes the stored one and adds
    // nothing, hence false.
    QVERIFY(!jar.setCookiesFromUrl(parse("gone=x; Expires=Thu, 01 Jan 1970 00:00:01 GMT"), url));
    QCOMPARE(names(jar.cookiesForUrl(url)), QStringList{"keep=1"});
    const QByteArray stored = fileContent(QDir(cookieDir()).filePath("shop.example.com"));
    // The host's file is rewritten, not appended to, so only keep remains in it.
    QVERIFY(stored.startsWith("keep=1;"));
    QVERIFY(!stored.contains("gone"));
    // A new jar loading the same folder shows the deletion reached the disk.
    QCOMPARE(NetworkCookieJarEx(cookieDir(), nullptr).cookiesForUrl(url).size(), 1);
}

void TestCookieJar::pathsOrderAndSecure()
{
    NetworkCookieJarEx jar(cookieDir(), nullptr);
    const QUrl origin("https://shop.example.com/a/b/page");
    QVERIFY(jar.setCookiesFromUrl(parse("root=1; Path=/"), origin));
    QVERIFY(jar.setCookiesFromUrl(parse("deep=1; Path=/a/b"), origin));
    QVERIFY(jar.setCookiesFromUrl(parse("mid=1; Path=/a"), origin));
    QVERIFY(jar.setCookiesFromUrl(parse("other=1; Path=/ab"), origin));
    QVERIFY(jar.setCookiesFromUrl(parse("secret=1; Path=/a/b/c; Secure"), origin));
    // Set from /a/b/page without a Path, so it takes the origin's directory.
    QVERIFY(jar.setCookiesFromUrl(parse("dflt=1"), origin)); // default path /a/b/

    // Longer paths come first: /a/b/c (6 characters), /a/b/ (5), /a/b (4), /a (2), / (1); other's
    // /ab does not match /a/b/c.
    QCOMPARE(names(jar.cookiesForUrl(QUrl("https://shop.example.com/a/b/c"))),
             (QStringList{"secret=1", "dflt=1", "deep=1", "mid=1", "root=1"}));
    // Over http the Secure cookie is withheld and the rest keep their order.
    QCOMPARE(names(jar.cookiesForUrl(QUrl("http://shop.example.com/a/b/c"))),
             (QStringList{"dflt=1", "deep=1", "mid=1", "root=1"}));
    // /a does not match /ab because the character after the prefix is not a slash, so only other
    // and root are sent.
    QCOMPARE(names(jar.cookiesForUrl(QUrl("https://shop.example.com/ab"))),
             (QStringList{"other=1", "root=1"}));
    // Path matching is case-sensitive: /A/b/c matches only the root path.
    QCOMPARE(names(jar.cookiesForUrl(QUrl("https://shop.example.com/A/b/c"))), QStringList{"root=1"});
}

void TestCookieJar::longPathIgnored()
{
    NetworkCookieJarEx jar(cookieDir(), nullptr);
    const QUrl url("https://shop.example.com/");
    // 1001 characters with the slash, one more than the longest path the jar accepts below.
    const QByteArray tooLong = '/' + QByteArray(1000, 'p');
    const QByteArray longest = '/' + QByteArray(999, 'p');
    QVERIFY(!jar.setCookiesFromUrl(parse("a=1; Path=" + tooLong), url));
    QVERIFY(jar.setCookiesFromUrl(parse("b=1; Path=" + longest), url));
    QCOMPARE(names(jar.cookiesForUrl(QUrl("https://shop.example.com" + QString::fromLatin1(longest) + "/x"))),
             QStringList{"b=1"});
}

void TestCookieJar::sessionGuardAgainstCachedAnswers_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("fromCache");
    QTest::addColumn<QByteArray>("expected");

    // Each guarded name gets a cached row, where the old value must survive, and a network row,
    // where the new value replaces it.
    for (const QByteArray name :
         {QByteArray("FedAuth"), QByteArray("FedAuth1"), QByteArray("ASP.NET_SessionId")}) {
        QTest::addRow("%s replayed from the cache", name.constData()) << name << true << QByteArray("old");
        QTest::addRow("%s from the network", name.constData()) << name << false << QByteArray("new");
    }
    // An unguarded name is replaced even when the answer is reported as cached.
    QTest::newRow("other names are not guarded") << QByteArray("theme") << true << QByteArray("new");
}

void TestCookieJar::sessionGuardAgainstCachedAnswers()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, fromCache);
    QFETCH(QByteArray, expected);

    NetworkCookieJarEx jar(cookieDir(), nullptr);
    const QUrl login("https://shop.example.com/login");
    const QUrl page("https://shop.example.com/catalogue");
    // The jar and the test share a thread, so the connection is direct and the slot's write to the
    // bool reaches the jar; only the second page counts as cached.
    connect(&jar, &NetworkCookieJarEx::getIsUrlCached, this,
            [&](const QUrl &url, bool &cached) { cached = fromCache && url == page; });

    QVERIFY(jar.setCookiesFromUrl(parse(name + "=old; Path=/; Expires=" + inOneHour()), login));
    // The result is not checked because it differs between rows; the value kept is what the
    // comparisons below look at.
    jar.setCookiesFromUrl(parse(name + "=new; Path=/; Expires=" + inOneHour()), page);
    QCOMPARE(names(jar.cookiesForUrl(page)), QStringList{QString::fromLatin1(name + '=' + expected)});
    // A fresh jar on the same folder shows the file holds the same value as memory.
    QCOMPARE(names(NetworkCookieJarEx(cookieDir(), nullptr).cookiesForUrl(page)),
             QStringList{QString::fromLatin1(name + '=' + expected)});

    // A logout (deletion) is honoured even for an answer from the cache.
    QVERIFY(!jar.setCookiesFromUrl(parse(name + "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT"), page));
    QVERIFY(jar.cookiesForUrl(page).isEmpty());
}

// The same guard through the manager's own wiring: the jar asks the manager, which asks its cache.
void TestCookieJar::sessionGuardWithTheManagersCache()
{
    NetworkAccessManagerEx manager(m_dir->path(), nullptr);
    // The manager puts the cookie folder inside its cache folder under the directory it was given.
    QVERIFY(manager.cookieJarEx()->cookieDirectory().startsWith(m_dir->path()));
    QVERIFY(manager.cookieJarEx()->cookieDirectory().endsWith("/CacheDir/Cookies"));
    manager.cookieJarEx()->clearAll();

    const QUrl cachedPage("https://shop.example.com/cached");
    QNetworkCacheMetaData meta;
    meta.setUrl(cachedPage);
    meta.setSaveToDisk(true);
    // An entry is written into the manager's dual cache so the manager reports cachedPage as
    // cached when the jar asks.
    QIODevice *device = manager.dualCache()->prepare(meta);
    QVERIFY(device);
    device->write("<html></html>");
    manager.dualCache()->insert(device);

    NetworkCookieJarEx *jar = manager.cookieJarEx();
    const QUrl freshPage("https://shop.example.com/fresh");
    QVERIFY(jar->setCookiesFromUrl(parse("FedAuth=old; Path=/; Expires=" + inOneHour()), freshPage));
    // Coming from the cached page, the guarded cookie is refused, so the call returns false and
    // old stays.
    QVERIFY(!jar->setCookiesFromUrl(parse("FedAuth=cached; Path=/; Expires=" + inOneHour()), cachedPage));
    QCOMPARE(names(jar->cookiesForUrl(freshPage)), QStringList{"FedAuth=old"});
    // From a page that is not cached, the same name is replaced normally.
    QVERIFY(jar->setCookiesFromUrl(parse("FedAuth=new; Path=/; Expires=" + inOneHour()), freshPage));
    QCOMPARE(names(jar->cookiesForUrl(freshPage)), QStringList{"FedAuth=new"});

    // The cookie files live inside the cache folder; clearing the cache leaves them alone.
    manager.dualCache()->clear();
    QVERIFY(!manager.dualCache()->contains(cachedPage));
    // A fresh jar on the same folder still finds the value on disk after the cache was cleared.
    QCOMPARE(names(NetworkCookieJarEx(jar->cookieDirectory(), nullptr).cookiesForUrl(freshPage)),
             QStringList{"FedAuth=new"});
}

void TestCookieJar::persistsAcrossInstances()
{
    const QUrl url("https://x.y.z/");
    {
        NetworkCookieJarEx jar(cookieDir(), nullptr);
        // Domain=.y.z goes to the .y.z file and the others to the host's file; replaced=new
        // overwrites replaced=old, and the session cookie is never written.
        QVERIFY(jar.setCookiesFromUrl(parse("persistent=1; Domain=.y.z; Expires=" + inOneHour()), url));
        QVERIFY(jar.setCookiesFromUrl(parse("replaced=old; Expires=" + inOneHour()), url));
        QVERIFY(jar.setCookiesFromUrl(parse("replaced=new; Expires=" + inOneHour()), url));
        QVERIFY(jar.setCookiesFromUrl(parse("session=1"), url));
    }
    // Stored cookies are not checked when loaded; an expired one is never sent.
    QFile stale(QDir(cookieDir()).filePath("x.y.z"));
    QVERIFY(stale.open(QIODevice::Append));
    // Written in the raw form the jar itself uses, but with an expiry long past.
    stale.write("stale=1; expires=Thu, 01-Jan-2004 00:00:00 GMT; domain=x.y.z; path=/\n");
    stale.close();

    NetworkCookieJarEx jar(cookieDir(), nullptr);
    QStringList sent = names(jar.cookiesForUrl(url));
    // Sorted because both cookies have path / and come from two files, so the check does not
    // depend on their order.
    sent.sort();
    QCOMPARE(sent, (QStringList{"persistent=1", "replaced=new"}));
}

void TestCookieJar::clearAllLeavesNothing()
{
    NetworkCookieJarEx jar(cookieDir(), nullptr);
    const QUrl url("https://x.y.z/");
    QVERIFY(jar.setCookiesFromUrl(parse("a=1; Domain=.y.z; Expires=" + inOneHour()), url));
    QVERIFY(jar.setCookiesFromUrl(parse("b=1; Expires=" + inOneHour()), url));
    QVERIFY(jar.setCookiesFromUrl(parse("c=1"), url));
    // Two files, .y.z and x.y.z; the session cookie c has none.
    QCOMPARE(QDir(cookieDir()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    jar.clearAll();
    QVERIFY(jar.cookiesForUrl(url).isEmpty());
    // clearAll removes the files as well as the cookies in memory, and a new jar then finds
    // nothing.
    QVERIFY(QDir(cookieDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(NetworkCookieJarEx(cookieDir(), nullptr).cookiesForUrl(url).isEmpty());
}

void TestCookieJar::storeIsUserOnly()
{
    NetworkCookieJarEx jar(cookieDir(), nullptr);
    QVERIFY(jar.setCookiesFromUrl(parse("a=1; Expires=" + inOneHour()), QUrl("https://x.y.z/")));
    // Owner, group and other bits only (the "user" bits of Qt depend on who runs the test).
    const QFileDevice::Permissions mask(0x7077);
    // The folder lets only its owner read, write and enter it; the file is readable and writable
    // by its owner alone.
    QCOMPARE(QFile::permissions(cookieDir()) & mask,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFile::permissions(QDir(cookieDir()).filePath("x.y.z")) & mask,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QTEST_MAIN(TestCookieJar)
#include "tst_cookiejar.moc"
