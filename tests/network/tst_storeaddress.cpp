/*
 * Tests the store address functions. storeBaseUrlFrom turns an environment value into a base URL
 * ending in a slash and falls back, with a warning, to the built-in FOLVANE_STORE_BASE_URL.
 * isStoreHttpsUrl accepts only https URLs on the store host, with any port and in any case.
 * setStoreBaseUrl overrides the address, and an empty URL restores the built-in one.
 */
#include "network/storeaddress.h"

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
    void configuredAddress();
};

void TestStoreAddress::baseUrlFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QUrl>("expected");

    const QUrl builtIn(QStringLiteral(FOLVANE_STORE_BASE_URL));
    QTest::newRow("unset") << QByteArray() << builtIn;
    // A URL with no path gains a trailing slash.
    QTest::newRow("port, no path") << QByteArray("https://localhost:9443") << QUrl("https://localhost:9443/");
    // Surrounding whitespace is trimmed and the path gets a trailing slash.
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
    // A warning naming the variable is expected only when a non-empty value is rejected; an unset
    // variable falls back without one.
    if (expected == QUrl(QStringLiteral(FOLVANE_STORE_BASE_URL)) && !value.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FOLVANE_STORE_URL"));
    QCOMPARE(storeBaseUrlFrom(value), expected);
}

void TestStoreAddress::storeHttpsUrls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("isStore");

    // No address is configured for this test: the built-in one counts.
    const QString host = QUrl(QStringLiteral(FOLVANE_STORE_BASE_URL)).host();
    QTest::newRow("store, any port") << QUrl("https://" + host + ":1/settings") << true;
    QTest::newRow("upper-case host") << QUrl("https://" + host.toUpper() + "/") << true;
    QTest::newRow("plain http") << QUrl("http://" + host + "/") << false;
    // A longer host that merely starts with the store host does not match.
    QTest::newRow("another host") << QUrl("https://" + host + ".example.org/") << false;
    QTest::newRow("relative") << QUrl("/settings") << false;
}

void TestStoreAddress::storeHttpsUrls()
{
    QFETCH(QUrl, url);
    QFETCH(bool, isStore);
    QCOMPARE(isStoreHttpsUrl(url), isStore);
}

void TestStoreAddress::configuredAddress()
{
    const QUrl builtIn(QStringLiteral(FOLVANE_STORE_BASE_URL));
    // The environment is the start-up's to read: the network layer takes the address it is given.
    qputenv("FOLVANE_STORE_URL", "https://elsewhere.example:1234/");
    QCOMPARE(storeBaseUrl(), builtIn);

    setStoreBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:4443/shop")));
    QCOMPARE(storeBaseUrl(), QUrl(QStringLiteral("https://127.0.0.1:4443/shop/")));
    QVERIFY(isStoreHttpsUrl(QUrl(QStringLiteral("https://127.0.0.1:9/x"))));
    // Once an address is set, the built-in host no longer counts as the store.
    QVERIFY(!isStoreHttpsUrl(QUrl(QStringLiteral("https://") + builtIn.host() + QStringLiteral("/x"))));

    setStoreBaseUrl(QUrl());
    QCOMPARE(storeBaseUrl(), builtIn);
    // The variable is removed so it does not carry over into later tests in the same process.
    qunsetenv("FOLVANE_STORE_URL");
}

QTEST_MAIN(TestStoreAddress)
#include "tst_storeaddress.moc"
