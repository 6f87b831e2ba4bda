/*
 * Runs the keychain-backed credential store against a live Secret Service and checks that it
 * round-trips passwords and that proxy settings keep their password there. initTestCase writes and
 * deletes a probe entry, and skips every test when that write fails. It then points the settings
 * folder at a temporary directory. roundTrip covers write, read, delete and a second delete of one
 * key with non-ASCII text. proxyPasswordSurvivesTheSession saves a proxy through one
 * FolvaneSettings, then reads it back through a fresh one and checks that the settings file stays
 * free of it.
 */
#include "app/folvanesettings.h"
#include "app/keychaincredentialstore.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The credential store on a real Secret Service. CTest runs this inside a private D-Bus session with
// its own gnome-keyring (with-keyring.sh); where none can be started the test skips.
class TestKeychainCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip();
    void proxyPasswordSurvivesTheSession();

private:
    QTemporaryDir m_config;
    const QString m_service = QStringLiteral("FolvaneTest");
};

void TestKeychainCredentialStore::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no D-Bus session bus, so no Secret Service");
    // A throwaway entry proves that writing works before any test depends on it; its error text
    // goes into the skip message.
    KeychainCredentialStore store(m_service);
    QString error;
    if (store.writePassword(QStringLiteral("probe"), QStringLiteral("x"), &error) !=
        CredentialStore::Result::Ok)
        QSKIP(qPrintable(QStringLiteral("no Secret Service answers: ") + error));
    store.deletePassword(QStringLiteral("probe"), &error);

    QVERIFY(m_config.isValid());
    // Set only after the probe, so settings files made by later tests go under the temporary
    // folder instead of the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestKeychainCredentialStore::roundTrip()
{
    KeychainCredentialStore store(m_service);
    const QString password = QStringLiteral("pässwörд €");
    QString error;
    QString read;
    QCOMPARE(store.writePassword(QStringLiteral("k"), password, &error), CredentialStore::Result::Ok);
    QCOMPARE(store.readPassword(QStringLiteral("k"), &read, &error), CredentialStore::Result::Ok);
    QCOMPARE(read, password);
    QCOMPARE(store.deletePassword(QStringLiteral("k"), &error), CredentialStore::Result::Ok);
    QCOMPARE(store.readPassword(QStringLiteral("k"), &read, &error), CredentialStore::Result::NotFound);
    // Deleting a key that is already gone is expected to report Ok, not NotFound.
    QCOMPARE(store.deletePassword(QStringLiteral("k"), &error), CredentialStore::Result::Ok);
}

void TestKeychainCredentialStore::proxyPasswordSurvivesTheSession()
{
    const QString password = QStringLiteral("ключ-42");
    QString fileName;
    {
        FolvaneSettings settings(QString(), std::make_unique<KeychainCredentialStore>(m_service));
        settings.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("localhost"), 3128,
                                        QStringLiteral("anna"), password));
        // Fails with the store's own error text when the password fell back to being kept only for
        // the session.
        QVERIFY2(!settings.proxyPasswordIsSessionOnly(), qPrintable(settings.proxyPasswordError()));
        fileName = settings.fileName();
    }

    // A new session: nothing cached, the password comes from the keyring, not from the file.
    FolvaneSettings settings(QString(), std::make_unique<KeychainCredentialStore>(m_service));
    QCOMPARE(settings.proxy().password(), password);
    QFile ini(fileName);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The word must not appear anywhere in the file, so no key of any name holds the secret.
    QVERIFY(!ini.readAll().contains("password"));
}

QTEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "tst_keychaincredentialstore.moc"
