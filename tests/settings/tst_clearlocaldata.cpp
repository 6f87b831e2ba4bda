// Clearing private data with the real manager, cookie jar and caches after real HTTPS traffic.

#include "app/applicationidentity.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkcookiejarex.h"
#include "network/networkdualcache.h"
#include "settings/clearlocaldata.h"
#include "support/testclient.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Runs ClearLocalData against the manager, cookie jar and cache of a running TestClient whose
// store emulator serves HTTPS. Settings go to the client's folder, so the remembered choices stay
// inside the test.
class TestClearLocalData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstOpenTicksBoth();
    void clears_data();
    void clears();
    void cancelKeepsChoices();

private:
    // Logs in (a cookie file on disk) and fetches a cacheable page (an entry on disk).
    void fillCookiesAndCache();
    static int filesBelow(const QString &folder);
    QUrl cachedUrl() const { return m_store->baseUrl().resolved(QUrl(QStringLiteral("/help/"))); }

    TestClient m_client;
    // Both pointers are taken from m_client in initTestCase and are not owned; they are used only
    // until cleanupTestCase stops the client.
    StoreEmulator *m_store = nullptr;
    NetworkAccessManagerEx *m_manager = nullptr;
};

void TestClearLocalData::initTestCase()
{
    ApplicationIdentity::apply();
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
    // Must come before any QSettings is created, so the dialog remembers its choices in the
    // client's settings folder and not the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_client.settingsDirectory());
    m_store = m_client.store();
    m_manager = m_client.manager();
    // Makes /help/ answer as cacheable, which cachedUrl relies on to leave an entry in the disk
    // cache.
    QVERIFY(m_store->addFault(StoreFault::cacheable(QStringLiteral("/help/"))));
}

void TestClearLocalData::cleanupTestCase()
{
    m_client.stop();
}

// Counts regular files in folder and in all its subfolders; a folder with no files counts 0.
int TestClearLocalData::filesBelow(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// Sets up what clears and cancelKeepsChoices remove: a store cookie in the jar with a file under
// the cookie folder, and an entry for cachedUrl in the cache.
void TestClearLocalData::fillCookiesAndCache()
{
    QNetworkRequest login(m_store->baseUrl().resolved(QUrl(QStringLiteral("/login"))));
    login.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> reply(m_manager->post(login, QByteArray("user=carol")));
    QSignalSpy loggedIn(reply.get(), &QNetworkReply::finished);
    QVERIFY(loggedIn.wait(15000));
    QVERIFY(!m_manager->cookieJarEx()->cookiesForUrl(m_store->baseUrl()).isEmpty());

    reply.reset(m_manager->get(QNetworkRequest(cachedUrl())));
    QSignalSpy fetched(reply.get(), &QNetworkReply::finished);
    QVERIFY(fetched.wait(15000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    reply.reset();
    QVERIFY(m_manager->cache()->metaData(cachedUrl()).isValid());
    QVERIFY(filesBelow(m_manager->cookieJarEx()->cookieDirectory()) > 0);
}

void TestClearLocalData::firstOpenTicksBoth()
{
    // Removing the remembered choices gives the state of a first open, where both boxes start
    // ticked.
    QSettings().remove(QStringLiteral("clearsaveddata"));
    // A null jar and cache are enough because the dialog is only built and inspected.
    ClearLocalData dialog(nullptr, nullptr);
    QVERIFY(dialog.cookiesCheckBox()->isChecked());
    QVERIFY(dialog.cacheCheckBox()->isChecked());
}

void TestClearLocalData::clears_data()
{
    QTest::addColumn<bool>("cookies");
    QTest::addColumn<bool>("cache");
    QTest::newRow("both") << true << true;
    QTest::newRow("cookies only") << true << false;
    QTest::newRow("cache only") << false << true;
}

// Each row ticks one combination and accepts. Ticked data must be gone, with the cache size at 0
// when the cache was cleared, and unticked data kept; a new dialog then shows the same ticks.
void TestClearLocalData::clears()
{
    QFETCH(bool, cookies);
    QFETCH(bool, cache);
    fillCookiesAndCache();
    const QString cookieFolder = m_manager->cookieJarEx()->cookieDirectory();

    {
        // The dialog goes out of scope before the checks, so everything it does on accept or on
        // destruction has happened.
        ClearLocalData dialog(m_manager->cookieJarEx(), m_manager->cache());
        dialog.cookiesCheckBox()->setChecked(cookies);
        dialog.cacheCheckBox()->setChecked(cache);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(m_manager->cookieJarEx()->cookiesForUrl(m_store->baseUrl()).isEmpty(), cookies);
    QCOMPARE(filesBelow(cookieFolder) == 0, cookies);
    QCOMPARE(m_manager->cache()->metaData(cachedUrl()).isValid(), !cache);
    if (cache)
        QCOMPARE(m_manager->cache()->cacheSize(), qint64(0));

    // Remembered for the next time.
    ClearLocalData next(nullptr, nullptr);
    QCOMPARE(next.cookiesCheckBox()->isChecked(), cookies);
    QCOMPARE(next.cacheCheckBox()->isChecked(), cache);
}

// Accepts with cookies only, refills, then rejects with the opposite ticks. The data stays, and
// the next dialog shows the accepted choices, not the rejected ones.
void TestClearLocalData::cancelKeepsChoices()
{
    fillCookiesAndCache();
    {
        ClearLocalData dialog(m_manager->cookieJarEx(), m_manager->cache());
        dialog.cookiesCheckBox()->setChecked(true);
        dialog.cacheCheckBox()->setChecked(false);
        dialog.accept();
    }
    fillCookiesAndCache();
    {
        ClearLocalData dialog(m_manager->cookieJarEx(), m_manager->cache());
        dialog.cookiesCheckBox()->setChecked(false);
        dialog.cacheCheckBox()->setChecked(true);
        dialog.reject();
    }
    QVERIFY(!m_manager->cookieJarEx()->cookiesForUrl(m_store->baseUrl()).isEmpty());
    QVERIFY(m_manager->cache()->metaData(cachedUrl()).isValid());
    ClearLocalData next(nullptr, nullptr);
    QVERIFY(next.cookiesCheckBox()->isChecked());
    QVERIFY(!next.cacheCheckBox()->isChecked());
}

QTEST_MAIN(TestClearLocalData)
#include "tst_clearlocaldata.moc"
