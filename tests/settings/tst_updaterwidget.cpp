// The update check against the store emulator's manifest over real HTTPS.

#include "network/networkaccessmanagerex.h"
#include "settings/updaterwidget.h"
#include "support/testclient.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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

private:
    bool serveManifest(const QByteArray &body);
    QUrl manifestUrl() const
    {
        return m_store->baseUrl().resolved(QUrl(QStringLiteral("/win/manifest.ini")));
    }

    TestClient m_client;
    StoreEmulator *m_store = nullptr;
};

void TestUpdaterWidget::initTestCase()
{
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
    m_store = m_client.store();
    QCOMPARE(UpdaterWidget::defaultManifestUrl().scheme(), QStringLiteral("https"));
}

void TestUpdaterWidget::init()
{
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

void TestUpdaterWidget::versionComparison_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("newer");
    QTest::newRow("2.4.5") << "2.4.5" << true;
    QTest::newRow("2.5.0") << "2.5.0" << true;
    QTest::newRow("3.0.0") << "3.0.0" << true;
    QTest::newRow("2.4.4") << "2.4.4" << false;
    QTest::newRow("2.5 has two parts") << "2.5" << false;
    QTest::newRow("2.3.9") << "2.3.9" << false;
    QTest::newRow("unreadable parts count 0") << "x.y.z" << false;
}

void TestUpdaterWidget::versionComparison()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    QCOMPARE(UpdaterWidget::isNewerVersion(version), newer);
}

void TestUpdaterWidget::reportsByMode_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("expected"); // empty: the dialog stays silent

    const QByteArray newer =
        "[LatestVersion]\nVersion=2.5.0\nUrl=https://localhost/downloads/folvane-2.5.0\n";
    const QByteArray same = "[LatestVersion]\nVersion=2.4.4\nUrl=https://localhost/downloads/folvane-2.4.4\n";
    QTest::newRow("newer, silent") << newer << false << "New version of Folvane is available: 2.5.0";
    QTest::newRow("newer, interactive") << newer << true << "https://localhost/downloads/folvane-2.5.0";
    QTest::newRow("current, silent") << same << false << QString();
    QTest::newRow("current, interactive") << same << true << "You are already have the latest version";
    QTest::newRow("no Url") << QByteArray("[LatestVersion]\nVersion=9.0.0\n") << true << QString();
    QTest::newRow("not a web link") << QByteArray("[LatestVersion]\nVersion=9.0.0\nUrl=file:///etc/passwd\n")
                                    << true << QString();
}

void TestUpdaterWidget::reportsByMode()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, interactive);
    QFETCH(QString, expected);
    QVERIFY(serveManifest(manifest));
    QVERIFY(m_store->clearRequestLog());

    UpdaterWidget dialog(m_client.manager());
    dialog.setManifestUrl(manifestUrl());
    QSignalSpy notified(&dialog, &UpdaterWidget::notifyAboutNewUpdate);
    QSignalSpy finished(&dialog, &UpdaterWidget::checkFinished);
    const QString initial = dialog.text();
    dialog.checkLatestVersion(interactive);
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_store->requests(QStringLiteral("/win/manifest.ini")).size(), 1);
    if (expected.isEmpty()) {
        QCOMPARE(notified.count(), 0);
        QCOMPARE(dialog.text(), initial);
    } else {
        QCOMPARE(notified.count(), 1);
        QVERIFY2(dialog.text().contains(expected), qPrintable(dialog.text()));
    }
    QVERIFY(!dialog.isVisible());
}

void TestUpdaterWidget::markupInManifestShownAsText()
{
    QVERIFY(serveManifest("[LatestVersion]\nVersion=\"3.0.0<img src=x onerror=alert(1)>\"\n"
                          "Url=\"https://localhost/d?a=1&b=\\\"<b>\"\n"));
    UpdaterWidget dialog(m_client.manager());
    dialog.setManifestUrl(manifestUrl());
    QSignalSpy notified(&dialog, &UpdaterWidget::notifyAboutNewUpdate);
    dialog.checkLatestVersion(false);
    QVERIFY(notified.wait(15000));
    const QString text = dialog.text();
    QVERIFY2(text.contains("3.0.0&lt;img src=x onerror=alert(1)&gt;"), qPrintable(text));
    QVERIFY2(!text.contains("<img"), qPrintable(text));
    QVERIFY2(!text.contains("<b>"), qPrintable(text));
}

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
    QTRY_COMPARE_WITH_TIMEOUT(silentDone.count() + askedDone.count(), 2, 15000);
    QCOMPARE(askedSpy.count(), 1);
    QCOMPARE(asked.text(), QStringLiteral("Checking updates was failed"));
    QVERIFY2(silentSpy.count() == 0, qPrintable(silent.text()));

    // A plain-http manifest address is refused without a request.
    UpdaterWidget plain(m_client.manager());
    plain.setManifestUrl(m_store->httpBaseUrl().resolved(QUrl(QStringLiteral("/win/manifest.ini"))));
    QSignalSpy plainSpy(&plain, &UpdaterWidget::notifyAboutNewUpdate);
    plain.checkLatestVersion(true);
    QCOMPARE(plainSpy.count(), 1);
    QCOMPARE(plain.text(), QStringLiteral("Checking updates was failed"));
}

QTEST_MAIN(TestUpdaterWidget)
#include "tst_updaterwidget.moc"
