// The update check against the store emulator's manifest over real HTTPS.

#include "network/networkaccessmanagerex.h"
#include "network/storeaddress.h"
#include "settings/updaterwidget.h"
#include "support/testclient.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The registration lets QList<StoreFault> serve as a data column in hostileManifestAnswers_data.
Q_DECLARE_METATYPE(StoreFault)

class TestUpdaterWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void versionComparison_data();
    void versionComparison();
    void reportsByMode_data();
    void reportsByMode();
    void markupInManifestShownAsText();
    void failedDownloadReportedOnlyWhenAsked();
    void hostileManifestAnswers_data();
    void hostileManifestAnswers();
    void linkOnTheManifestsOwnHost_data();
    void linkOnTheManifestsOwnHost();
    void slowManifestEndsTheCheck();
    void addressFollowsTheStore();

private:
    // Adds a fault that answers the manifest path with status 200, plain text and the given body.
    // It returns whether the store accepted the fault.
    bool serveManifest(const QByteArray &body);
    QUrl manifestUrl() const
    {
        // Resolving an absolute path replaces any path in the base URL and keeps the emulator's
        // https scheme, host and port.
        return m_store->baseUrl().resolved(QUrl(QStringLiteral("/win/manifest.ini")));
    }

    // The client is started once in initTestCase and stopped in cleanupTestCase; m_store is taken
    // from it after the start.
    TestClient m_client;
    StoreEmulator *m_store = nullptr;
};

void TestUpdaterWidget::initTestCase()
{
    // Every test needs the emulator running; on failure, the message carries the client's own
    // error text.
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
    m_store = m_client.store();
    // The built-in manifest address must be https, because a plain-http address is refused (see
    // failedDownloadReportedOnlyWhenAsked).
    QCOMPARE(UpdaterWidget::defaultManifestUrl().scheme(), QStringLiteral("https"));
}

void TestUpdaterWidget::init()
{
    // init runs before each test function and each data row, so one row's faults never leak into
    // the next.
    QVERIFY(m_store->clearFaults());
}

void TestUpdaterWidget::cleanupTestCase()
{
    m_client.stop();
}

bool TestUpdaterWidget::serveManifest(const QByteArray &body)
{
    StoreFault fault = StoreFault::status(QStringLiteral("/win/manifest.ini"), 200);
    fault.contentType = "text/plain";
    fault.body = body;
    return m_store->addFault(fault);
}

// The rows place the running version at 2.4.4: 2.4.5, 2.5.0 and 3.0.0 are newer, while 2.4.4 and
// 2.3.9 are not. A two-part "2.5" is usable but not counted as newer. Letters, suffixes, empty
// parts, signs and int overflow make a version unusable.
void TestUpdaterWidget::versionComparison_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<bool>("usable");
    QTest::newRow("2.4.5") << "2.4.5" << true << true;
    QTest::newRow("2.5.0") << "2.5.0" << true << true;
    QTest::newRow("3.0.0") << "3.0.0" << true << true;
    QTest::newRow("2.4.4") << "2.4.4" << false << true;
    QTest::newRow("2.5 has two parts") << "2.5" << false << true;
    QTest::newRow("2.3.9") << "2.3.9" << false << true;
    QTest::newRow("letters") << "x.y.z" << false << false;
    QTest::newRow("a suffix") << "9.0.0-beta" << true << false;
    QTest::newRow("an empty part") << "9..0" << false << false;
    QTest::newRow("a sign") << "+9.0.0" << true << false;
    QTest::newRow("beyond an int") << "99999999999.0.0" << false << false;
}

void TestUpdaterWidget::versionComparison()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    QFETCH(bool, usable);
    QCOMPARE(UpdaterWidget::isUsableVersion(version), usable);
    // isNewerVersion is checked only for usable versions, so the newer column of the unusable rows
    // is never compared.
    if (usable)
        QCOMPARE(UpdaterWidget::isNewerVersion(version), newer);
}

void TestUpdaterWidget::reportsByMode_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("interactive");
    // Expected is a substring of the dialog text after the check.
    QTest::addColumn<QString>("expected"); // empty: the dialog stays silent

    const QByteArray newer =
        "[LatestVersion]\nVersion=2.5.0\nUrl=https://localhost/downloads/folvane-2.5.0\n";
    const QByteArray same = "[LatestVersion]\nVersion=2.4.4\nUrl=https://localhost/downloads/folvane-2.4.4\n";
    // With a newer version, a silent check must name the version, while an interactive one must
    // show the download link. A current version is reported only when the user asked.
    QTest::newRow("newer, silent") << newer << false << "New version of Folvane is available: 2.5.0";
    QTest::newRow("newer, interactive") << newer << true << "https://localhost/downloads/folvane-2.5.0";
    QTest::newRow("current, silent") << same << false << QString();
    QTest::newRow("current, interactive") << same << true << "You are already have the latest version";
    // A manifest that cannot be used: a check the user started says so, a silent one stays silent.
    const QString unusable = QStringLiteral("The update information could not be used");
    const QList<QPair<const char *, QByteArray>> unusableManifests{
        {"empty", QByteArray("")},
        {"no Url", "[LatestVersion]\nVersion=9.0.0\n"},
        {"no Version", "[LatestVersion]\nUrl=https://localhost/d\n"},
        {"a version part that is not a number", "[LatestVersion]\nVersion=9.x.0\nUrl=https://localhost/d\n"},
        {"not a web link", "[LatestVersion]\nVersion=9.0.0\nUrl=file:///etc/passwd\n"},
        // Only an https link on the store's domain (or the manifest's host) is offered.
        {"plain http link", "[LatestVersion]\nVersion=9.0.0\nUrl=http://localhost/d\n"},
        {"link off the store's domain",
         "[LatestVersion]\nVersion=9.0.0\nUrl=https://downloads.example.net/d\n"},
        {"link with a user part", "[LatestVersion]\nVersion=9.0.0\nUrl=https://localhost@example.net/d\n"},
    };
    // Each unusable manifest yields two rows, so the split between interactive and silent checks
    // is tested for every cause.
    for (const auto &row : unusableManifests) {
        QTest::newRow(qPrintable(QStringLiteral("%1, interactive").arg(QLatin1String(row.first))))
            << row.second << true << unusable;
        QTest::newRow(qPrintable(QStringLiteral("%1, silent").arg(QLatin1String(row.first))))
            << row.second << false << QString();
    }
    // A subdomain of the store's host counts as the store's domain, so its https link is offered.
    QTest::newRow("link on a subdomain")
        << QByteArray("[LatestVersion]\nVersion=9.0.0\nUrl=https://downloads.localhost/d\n") << true
        << "https://downloads.localhost/d";
}

void TestUpdaterWidget::reportsByMode()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, interactive);
    QFETCH(QString, expected);
    QVERIFY(serveManifest(manifest));
    // The log is cleared so the count of exactly one manifest request shows the check fetched
    // once.
    QVERIFY(m_store->clearRequestLog());

    UpdaterWidget dialog(m_client.manager());
    dialog.setManifestUrl(manifestUrl());
    QSignalSpy notified(&dialog, &UpdaterWidget::notifyAboutNewUpdate);
    QSignalSpy finished(&dialog, &UpdaterWidget::checkFinished);
    // The text is captured before the check so a silent outcome can be shown to leave it
    // untouched.
    const QString initial = dialog.text();
    dialog.checkLatestVersion(interactive);
    // checkFinished is awaited in every row, including silent ones that emit nothing else.
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_store->requests(QStringLiteral("/win/manifest.ini")).size(), 1);
    if (expected.isEmpty()) {
        QCOMPARE(notified.count(), 0);
        QCOMPARE(dialog.text(), initial);
    } else {
        QCOMPARE(notified.count(), 1);
        QVERIFY2(dialog.text().contains(expected), qPrintable(dialog.text()));
    }
    // No outcome shows the dialog; the check only sets its text and emits signals.
    QVERIFY(!dialog.isVisible());
}

void TestUpdaterWidget::markupInManifestShownAsText()
{
    // Markup in a version is no version at all; in the link it is shown as text.
    QVERIFY(serveManifest("[LatestVersion]\nVersion=\"3.0.0<img src=x onerror=alert(1)>\"\n"
                          "Url=https://localhost/d\n"));
    UpdaterWidget hostileVersion(m_client.manager());
    hostileVersion.setManifestUrl(manifestUrl());
    QSignalSpy refused(&hostileVersion, &UpdaterWidget::notifyAboutNewUpdate);
    hostileVersion.checkLatestVersion(true);
    // The wait relies on an interactive check emitting notifyAboutNewUpdate even when it reports
    // the manifest as unusable.
    QVERIFY(refused.wait(15000));
    QCOMPARE(hostileVersion.text(), QStringLiteral("The update information could not be used"));

    QVERIFY(m_store->clearFaults());
    QVERIFY(serveManifest("[LatestVersion]\nVersion=3.0.0\n"
                          "Url=\"https://localhost/d?a=1&b=\\\"<b>\"\n"));
    UpdaterWidget dialog(m_client.manager());
    dialog.setManifestUrl(manifestUrl());
    QSignalSpy notified(&dialog, &UpdaterWidget::notifyAboutNewUpdate);
    dialog.checkLatestVersion(false);
    // A silent check with a newer version does emit, which is what this wait relies on.
    QVERIFY(notified.wait(15000));
    const QString text = dialog.text();
    QVERIFY2(text.contains("available: 3.0.0"), qPrintable(text));
    QVERIFY2(!text.contains("<b>"), qPrintable(text));
}

// Two dialogs check concurrently against a 500 answer. Only the interactive one signals and says
// the check failed.
void TestUpdaterWidget::failedDownloadReportedOnlyWhenAsked()
{
    QVERIFY(m_store->addFault(StoreFault::status(QStringLiteral("/win/manifest.ini"), 500)));
    UpdaterWidget silent(m_client.manager());
    silent.setManifestUrl(manifestUrl());
    UpdaterWidget asked(m_client.manager());
    asked.setManifestUrl(manifestUrl());
    QSignalSpy silentSpy(&silent, &UpdaterWidget::notifyAboutNewUpdate);
    QSignalSpy askedSpy(&asked, &UpdaterWidget::notifyAboutNewUpdate);
    QSignalSpy silentDone(&silent, &UpdaterWidget::checkFinished);
    QSignalSpy askedDone(&asked, &UpdaterWidget::checkFinished);
    silent.checkLatestVersion(false);
    asked.checkLatestVersion(true);
    // Both checks run at once, so the test waits for the sum of both finish signals rather than
    // one after the other.
    QTRY_COMPARE_WITH_TIMEOUT(silentDone.count() + askedDone.count(), 2, 15000);
    QCOMPARE(askedSpy.count(), 1);
    QCOMPARE(asked.text(), QStringLiteral("Checking updates was failed"));
    QVERIFY2(silentSpy.count() == 0, qPrintable(silent.text()));

    // A plain-http manifest address is refused without a request.
    UpdaterWidget plain(m_client.manager());
    // httpBaseUrl is the emulator's plain side. The refusal happens before checkLatestVersion
    // returns, so the count is already 1 without any wait.
    plain.setManifestUrl(m_store->httpBaseUrl().resolved(QUrl(QStringLiteral("/win/manifest.ini"))));
    QSignalSpy plainSpy(&plain, &UpdaterWidget::notifyAboutNewUpdate);
    plain.checkLatestVersion(true);
    QCOMPARE(plainSpy.count(), 1);
    QCOMPARE(plain.text(), QStringLiteral("Checking updates was failed"));
}

void TestUpdaterWidget::hostileManifestAnswers_data()
{
    // The manifest a hostile answer would put in front of the user, and what the check must say.
    QTest::addColumn<QList<StoreFault>>("faults");
    QTest::addColumn<QString>("expected");

    const QByteArray manifest = "[LatestVersion]\nVersion=9.9.9\nUrl=https://localhost/d/9.9.9\n";
    auto served = [](const QByteArray &body) {
        StoreFault fault = StoreFault::status(QStringLiteral("/win/manifest.ini"), 200);
        fault.contentType = "text/plain";
        fault.body = body;
        return fault;
    };
    auto redirect = [](const QByteArray &location) {
        // Adds a Location header to the manifest answer; moved also sets status 302 so the answer
        // really redirects.
        return StoreFault::headers(QStringLiteral("/win/manifest.ini"), {{"Location", location}}, 1);
    };
    auto moved = [&redirect](const QByteArray &location) {
        StoreFault fault = redirect(location);
        fault.statusCode = 302;
        return fault;
    };

    const QString newer = QStringLiteral("9.9.9");
    const QString failed = QStringLiteral("Checking updates was failed");
    QTest::newRow("a few lines") << QList<StoreFault>{served(manifest)} << newer;
    // The body begins with a valid manifest, yet its one-megabyte size alone makes the check fail.
    QTest::newRow("a megabyte") << QList<StoreFault>{served(manifest + QByteArray(1024 * 1024, ';'))}
                                << failed;
    // A 256 KiB body sent in 4096-byte chunks, 1 ms apart, also fails, so arriving gradually does
    // not get a large body past the limit.
    StoreFault slow = served(manifest + QByteArray(256 * 1024, ';'));
    slow.chunkBytes = 4096;
    slow.chunkDelayMs = 1;
    QTest::newRow("a large body in pieces") << QList<StoreFault>{slow} << failed;
    // The hops end at the store's own manifest, which names the running version.
    QTest::newRow("redirect within the store")
        << QList<StoreFault>{StoreFault::redirectChain(QStringLiteral("/win/manifest.ini"), 2, 1)}
        << QStringLiteral("You are already have the latest version");
    const QByteArray httpManifest =
        m_store->httpBaseUrl().resolved(QUrl(QStringLiteral("/win/manifest.ini"))).toEncoded();
    // The served 9.9.9 manifest appears only if the redirect to plain http is followed, so the
    // failure shows it was refused.
    QTest::newRow("redirect to plain http")
        << QList<StoreFault>{moved(httpManifest), served(manifest)} << failed;
    const QByteArray otherHost =
        QByteArray("https://127.0.0.1:") + QByteArray::number(m_store->httpsPort()) + "/win/manifest.ini";
    QTest::newRow("redirect to another host")
        << QList<StoreFault>{moved(otherHost), served(manifest)} << failed;
}

void TestUpdaterWidget::hostileManifestAnswers()
{
    QFETCH(QList<StoreFault>, faults);
    QFETCH(QString, expected);
    for (const StoreFault &fault : faults)
        QVERIFY(m_store->addFault(fault));
    QVERIFY(m_store->clearRequestLog());

    UpdaterWidget dialog(m_client.manager());
    dialog.setManifestUrl(manifestUrl());
    QSignalSpy finished(&dialog, &UpdaterWidget::checkFinished);
    dialog.checkLatestVersion(true);
    // The longer wait covers the row whose body arrives in chunks.
    QVERIFY(finished.wait(30000));
    QVERIFY2(dialog.text().contains(expected), qPrintable(dialog.text()));
    // Nothing was asked anywhere but on the store's https origin.
    for (const StoreRequest &request : m_store->requests(QStringLiteral("/win/manifest.ini")))
        QVERIFY2(request.https, qPrintable(request.path));
    // Capping the count at three bounds how many redirect hops the check may follow.
    QVERIFY(m_store->requests(QStringLiteral("/win/manifest.ini")).size() <= 3);
}

void TestUpdaterWidget::linkOnTheManifestsOwnHost_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("expected");
    // The links carry no port while the manifest is fetched on the emulator's port, so a host
    // match here ignores the port.
    QTest::newRow("the manifest's host")
        << QByteArray("https://127.0.0.1/folvane-9.0.0.deb") << "https://127.0.0.1/folvane-9.0.0.deb";
    QTest::newRow("another host") << QByteArray("https://127.0.0.2/folvane-9.0.0.deb")
                                  << "The update information could not be used";
    QTest::newRow("the manifest's host over http")
        << QByteArray("http://127.0.0.1/folvane-9.0.0.deb") << "The update information could not be used";
}

// A manifest on the maker's download host (here the store under another name) may point at that
// host.
void TestUpdaterWidget::linkOnTheManifestsOwnHost()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, expected);
    QVERIFY(serveManifest("[LatestVersion]\nVersion=9.0.0\nUrl=" + link + "\n"));
    UpdaterWidget dialog(m_client.manager());
    dialog.setManifestUrl(
        QUrl(QStringLiteral("https://127.0.0.1:%1/win/manifest.ini").arg(m_store->httpsPort())));
    QSignalSpy finished(&dialog, &UpdaterWidget::checkFinished);
    QSignalSpy notified(&dialog, &UpdaterWidget::notifyAboutNewUpdate);
    dialog.checkLatestVersion(true);
    QVERIFY(finished.wait(15000));
    // The check is interactive, so every row signals once, whether the link is offered or refused.
    QCOMPARE(notified.count(), 1);
    QVERIFY2(dialog.text().contains(expected), qPrintable(dialog.text()));
}

// A manifest that does not arrive within the time limit ends the check as failed.
void TestUpdaterWidget::slowManifestEndsTheCheck()
{
    // The store holds its answer for 10 seconds. The 500 ms limit ends the check well inside the
    // test's 10-second wait.
    QVERIFY(m_store->addFault(StoreFault::delay(QStringLiteral("/win/manifest.ini"), 10000)));
    UpdaterWidget dialog(m_client.manager());
    dialog.setManifestUrl(manifestUrl());
    dialog.setTimeLimit(500);
    QSignalSpy finished(&dialog, &UpdaterWidget::checkFinished);
    QSignalSpy notified(&dialog, &UpdaterWidget::notifyAboutNewUpdate);
    dialog.checkLatestVersion(true);
    QVERIFY(finished.wait(10000));
    QCOMPARE(notified.count(), 1);
    QCOMPARE(dialog.text(), QStringLiteral("Checking updates was failed"));
}

void TestUpdaterWidget::addressFollowsTheStore()
{
    // Without an address of its own the build looks for the manifest and the help on the store in
    // effect, whatever its port.
    const QUrl store(QStringLiteral("https://shop.example.com:9443/base/"));
    // With no address of its own, the relative path resolves under the store URL, keeping its port
    // and its base path.
    QCOMPARE(storeDerivedUrl(store, QString(), QStringLiteral("win/manifest.ini")),
             QUrl(QStringLiteral("https://shop.example.com:9443/base/win/manifest.ini")));
    // An address of its own replaces the store-derived one entirely.
    QCOMPARE(storeDerivedUrl(store, QStringLiteral("https://updates.example.com/m.ini"),
                             QStringLiteral("win/manifest.ini")),
             QUrl(QStringLiteral("https://updates.example.com/m.ini")));
    // In this build, the default manifest and help addresses resolve against the running emulator.
    QCOMPARE(UpdaterWidget::defaultManifestUrl(), manifestUrl());
    QCOMPARE(helpSiteUrl(), m_store->baseUrl().resolved(QUrl(QStringLiteral("/help/"))));
}

// QTEST_MAIN is used here because UpdaterWidget is a widget and needs a full application object.
QTEST_MAIN(TestUpdaterWidget)
#include "tst_updaterwidget.moc"
