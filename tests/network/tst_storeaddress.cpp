#include "network/storeaddress.h"
#include "network/urlorigin.h"

#include "folvaneconfig.h"

#include <QtTest>

class TestStoreAddress : public QObject
{
    Q_OBJECT

private slots:
    void baseUrlFromEnvironment_data();
    void baseUrlFromEnvironment();
    void storeHttpsUrls_data();
    void storeHttpsUrls();
    void origins_data();
    void origins();
    void configuredAddress();
};

void TestStoreAddress::baseUrlFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QUrl>("expected");

    const QUrl builtIn(QStringLiteral(FOLVANE_STORE_BASE_URL));
    QTest::newRow("unset") << QByteArray() << builtIn;
    QTest::newRow("port, no path") << QByteArray("https://localhost:9443") << QUrl("https://localhost:9443/");
    QTest::newRow("path and spaces") << QByteArray("  https://127.0.0.1:9443/shop \n")
                                     << QUrl("https://127.0.0.1:9443/shop/");
    QTest::newRow("no scheme") << QByteArray("localhost:9443") << builtIn;
    QTest::newRow("other scheme") << QByteArray("ftp://localhost/") << builtIn;
    QTest::newRow("garbage") << QByteArray("not a url") << builtIn;
}

void TestStoreAddress::baseUrlFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(QUrl, expected);
    if (expected == QUrl(QStringLiteral(FOLVANE_STORE_BASE_URL)) && !value.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FOLVANE_STORE_URL"));
    QCOMPARE(storeBaseUrlFrom(value), expected);
}

void TestStoreAddress::storeHttpsUrls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("isStore");

    // No address is configured for this test: the built-in one counts.
    const QUrl store(QStringLiteral(FOLVANE_STORE_BASE_URL));
    const QString host = store.host();
    const QString port = QString::number(store.port(443));
    QTest::newRow("store") << QUrl("https://" + host + ":" + port + "/settings") << true;
    QTest::newRow("upper-case host") << QUrl("https://" + host.toUpper() + ":" + port + "/") << true;
    QTest::newRow("store host, another port") << QUrl("https://" + host + ":1/settings") << false;
    QTest::newRow("plain http") << QUrl("http://" + host + ":" + port + "/") << false;
    QTest::newRow("another host") << QUrl("https://" + host + ".example.org:" + port + "/") << false;
    QTest::newRow("user info naming the store")
        << QUrl("https://" + host + ":" + port + "@127.0.0.2:" + port + "/") << false;
    QTest::newRow("relative") << QUrl("/settings") << false;
}

void TestStoreAddress::storeHttpsUrls()
{
    QFETCH(QUrl, url);
    QFETCH(bool, isStore);
    QCOMPARE(isStoreHttpsUrl(url), isStore);
}

void TestStoreAddress::origins_data()
{
    QTest::addColumn<QUrl>("first");
    QTest::addColumn<QUrl>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("https default port written out")
        << QUrl("https://a.test/") << QUrl("https://a.test:443/x") << true;
    QTest::newRow("http default port written out")
        << QUrl("http://a.test/") << QUrl("http://a.test:80/") << true;
    QTest::newRow("case of scheme and host")
        << QUrl("HTTPS://A.test:9/") << QUrl("https://a.test:9/") << true;
    QTest::newRow("other port") << QUrl("https://a.test:9/") << QUrl("https://a.test:10/") << false;
    QTest::newRow("https and http on one port")
        << QUrl("https://a.test:9/") << QUrl("http://a.test:9/") << false;
    QTest::newRow("user info is no host")
        << QUrl("https://a.test@b.test/") << QUrl("https://a.test/") << false;
    QTest::newRow("other name of one machine")
        << QUrl("https://127.0.0.1/") << QUrl("https://localhost/") << false;
    QTest::newRow("relative") << QUrl("/a") << QUrl("/a") << false;
    QTest::newRow("no host") << QUrl("file:///a") << QUrl("file:///a") << false;
}

void TestStoreAddress::origins()
{
    QFETCH(QUrl, first);
    QFETCH(QUrl, second);
    QFETCH(bool, same);
    QCOMPARE(isSameOrigin(first, second), same);
    QCOMPARE(isSameOrigin(second, first), same);
}

void TestStoreAddress::configuredAddress()
{
    const QUrl builtIn(QStringLiteral(FOLVANE_STORE_BASE_URL));
    // The environment is the start-up's to read: the network layer takes the address it is given.
    qputenv("FOLVANE_STORE_URL", "https://elsewhere.example:1234/");
    QCOMPARE(storeBaseUrl(), builtIn);

    setStoreBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:4443/shop")));
    QCOMPARE(storeBaseUrl(), QUrl(QStringLiteral("https://127.0.0.1:4443/shop/")));
    QVERIFY(isStoreHttpsUrl(QUrl(QStringLiteral("https://127.0.0.1:4443/x"))));
    QVERIFY(!isStoreHttpsUrl(QUrl(QStringLiteral("https://127.0.0.1:9/x"))));
    QVERIFY(!isStoreHttpsUrl(QUrl(QStringLiteral("https://") + builtIn.host() + QStringLiteral("/x"))));

    setStoreBaseUrl(QUrl());
    QCOMPARE(storeBaseUrl(), builtIn);
    qunsetenv("FOLVANE_STORE_URL");
}

QTEST_MAIN(TestStoreAddress)
#include "tst_storeaddress.moc"
