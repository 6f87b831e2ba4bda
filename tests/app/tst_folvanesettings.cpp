/*
 * Tests FolvaneSettings against a real INI file under a temporary XDG_CONFIG_HOME, with a fake
 * credential store. Each test starts from a fresh store and an emptied file. A "new session"
 * destroys the store and builds another over the same file, so persistence checks read what the
 * previous instance wrote. The tests cover defaults, file permissions, change signals that fire
 * only on real changes, and copying of the 1.0 group into the 2.4 group. They also cover proxy
 * settings whose password goes to the credential store rather than the file, and is kept only for
 * the session when that store fails.
 */
#include "app/folvanesettings.h"

#include "fakecredentialstore.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The settings store on a real INI file in a private configuration folder, with the proxy password
// in a fake credential store.
class TestFolvaneSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultsOnFirstStart();
    void filesAreUserOnly();
    void changesAreAnnounced();
    // Each _data slot fills a QTest table, and the slot of the same name runs once per row.
    void unchangedValueWritesNothing_data();
    void unchangedValueWritesNothing();
    void migration_data();
    void migration();
    void migrationRunsOnce();
    void proxyRoundTrip();
    void passwordNeverInTheFile();
    void legacyPasswordMovesToCredentialStore_data();
    void legacyPasswordMovesToCredentialStore();
    void unavailableCredentialStoreKeepsPasswordForSession();
    void defaultProxyUsesSystemConfiguration();

private:
    // Reads the raw file, so tests can check what was written to disk and not only what the store
    // returns.
    QString iniText() const;
    // A new session: a store over the same file with a new fake credential store.
    FakeCredentialStore *useFakeStore();
    void newSession(std::unique_ptr<FakeCredentialStore> store);
    // Dereferenced without a check; init always sets m_settings before a test body runs.
    FolvaneSettings &settings() { return *m_settings; }

    // Lives for the whole run, because its path goes into XDG_CONFIG_HOME only once, in
    // initTestCase.
    QTemporaryDir m_config;
    std::unique_ptr<FolvaneSettings> m_settings;
};

void TestFolvaneSettings::initTestCase()
{
    // QSettings reads the folder once per process, so every test shares it and starts from an
    // empty file.
    QVERIFY(m_config.isValid());
    // Set before init builds the first store, so the store's file resolves inside the temporary
    // folder, as defaultsOnFirstStart checks.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestFolvaneSettings::init()
{
    // A fresh fake per test, so secrets left by an earlier test are gone.
    useFakeStore();
    auto file = settings().openFile();
    // Empties the file shared by all tests, and sync puts the empty state on disk before the test
    // reads iniText.
    file->clear();
    file->sync();
}

FakeCredentialStore *TestFolvaneSettings::useFakeStore()
{
    auto store = std::make_unique<FakeCredentialStore>();
    // Kept before the move so the test can still inspect the fake that the settings now own; it
    // stays valid only until the next newSession.
    FakeCredentialStore *raw = store.get();
    newSession(std::move(store));
    return raw;
}

void TestFolvaneSettings::newSession(std::unique_ptr<FakeCredentialStore> store)
{
    // Reset first, so the old store is gone before the new one is constructed over the same file
    // and the two never exist together.
    m_settings.reset();
    // With an empty first argument the file lands in the default directory, as
    // defaultsOnFirstStart checks.
    m_settings = std::make_unique<FolvaneSettings>(QString(), std::move(store));
}

QString TestFolvaneSettings::iniText() const
{
    QFile file(m_settings->fileName());
    // A missing file reads as empty text, so a contains check fails instead of the test erroring.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestFolvaneSettings::defaultsOnFirstStart()
{
    FolvaneSettings &settings = this->settings();
    // Where Qt puts the user-scope INI file of the application's names, as earlier versions had it.
    QCOMPARE(FolvaneSettings::defaultDirectory(), m_config.path() + QStringLiteral("/OMBRI"));
    QCOMPARE(settings.fileName(), m_config.path() + QStringLiteral("/OMBRI/Folvane.ini"));
    QCOMPARE(settings.debugOutput(), false);
    // With no proxy ever set, the default proxy type is reported.
    QCOMPARE(settings.proxy().type(), QNetworkProxy::DefaultProxy);
    QCOMPARE(settings.language(), QString());
    QCOMPARE(settings.operationsPanelVisible(), false);
    QCOMPARE(settings.showLeftSidePanel(), true);
    QCOMPARE(settings.subTabNum(), 1);
    QCOMPARE(settings.pushedScaleButton(), 0);
    QCOMPARE(settings.colorIsInverted(), false);

    // Values set in one session must survive into a new store over the same file.
    settings.setSubTabNum(3);
    settings.setColorIsInverted(true);
    newSession(std::make_unique<FakeCredentialStore>());
    QCOMPARE(this->settings().subTabNum(), 3);
    QCOMPARE(this->settings().colorIsInverted(), true);
    // Written values sit under the group heading of this version.
    QVERIFY(iniText().contains(QLatin1String("[2.4]")));
}

void TestFolvaneSettings::filesAreUserOnly()
{
    FolvaneSettings &settings = this->settings();
    settings.setShowLeftSidePanel(false); // the file is rewritten
    const QString fileName = settings.fileName();
    // Confirms the write happened before its permissions are checked.
    QVERIFY(iniText().contains(QLatin1String("showLeftSidePanel=false")));
    // Owner bits only, none for group and others (the "user" bits mirror the owner's).
    QCOMPARE(QFileInfo(fileName).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    // The directory also needs the owner's execute bit so the owner can enter it.
    QCOMPARE(QFileInfo(settings.settingsDirectory()).permissions() & 0x7077,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestFolvaneSettings::changesAreAnnounced()
{
    FolvaneSettings &settings = this->settings();
    QSignalSpy changed(&settings, &FolvaneSettings::changed);
    // On an empty file the default is already in effect, so this emits nothing. The next call
    // emits once, and repeating true emits nothing again.
    settings.setColorIsInverted(false); // the default: nothing changes
    settings.setColorIsInverted(true);
    settings.setColorIsInverted(true);
    // The text is converted to the preference's type, so the second signal carries the integer 2
    // and not the string.
    settings.setValue(FolvaneSettings::Preference::PushedScaleButton, QStringLiteral("2"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).value<FolvaneSettings::Preference>(),
             FolvaneSettings::Preference::ColorIsInverted);
    QCOMPARE(changed.at(0).at(1), QVariant(true));
    QCOMPARE(changed.at(1).at(0).value<FolvaneSettings::Preference>(),
             FolvaneSettings::Preference::PushedScaleButton);
    QCOMPARE(changed.at(1).at(1), QVariant(2));
    // Each announced change also reaches the file.
    QVERIFY(iniText().contains(QLatin1String("colorIsInverted=true")));
}

void TestFolvaneSettings::unchangedValueWritesNothing_data()
{
    QTest::addColumn<FolvaneSettings::Preference>("preference");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("defaultValue");

    using P = FolvaneSettings::Preference;
    QTest::newRow("zoom button") << P::PushedScaleButton << QVariant(2) << QVariant(0);
    QTest::newRow("inverted colours") << P::ColorIsInverted << QVariant(true) << QVariant(false);
    QTest::newRow("language") << P::Language << QVariant(QStringLiteral("ru")) << QVariant(QString());
    // Byte-array preferences have no default, which the invalid QVariant marks, so the test skips
    // setting a default for them.
    QTest::newRow("window geometry") << P::MainWindowGeometry << QVariant(QByteArray("\x01\xd9\0g", 4))
                                     << QVariant();
    QTest::newRow("splitter") << P::DocumentSplitterState << QVariant(QByteArray("split")) << QVariant();
}

// A rewrite of the file would drop a comment line, so the comment shows that nothing was written.
void TestFolvaneSettings::unchangedValueWritesNothing()
{
    QFETCH(FolvaneSettings::Preference, preference);
    QFETCH(QVariant, value);
    QFETCH(QVariant, defaultValue);
    FolvaneSettings &settings = this->settings();
    // Appends directly to the file behind the store; a rewrite by the store drops the line, so its
    // presence means nothing was written.
    const auto markFile = [&settings] {
        QFile file(settings.fileName());
        // QVERIFY inside the lambda returns only from the lambda, not from the test function.
        QVERIFY(file.open(QIODevice::Append));
        file.write("; untouched\n");
    };
    const QLatin1String mark("; untouched");
    QSignalSpy changed(&settings, &FolvaneSettings::changed);

    // The default of a key that is not in the file is the value in effect.
    markFile();
    // Only preferences with a default get this step; setting that default must neither write nor
    // emit.
    if (defaultValue.isValid())
        settings.setValue(preference, defaultValue);
    QVERIFY(iniText().contains(mark));

    // The first real change emits once, rewrites the file so the mark disappears, and reads back
    // unchanged.
    settings.setValue(preference, value);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!iniText().contains(mark));
    QCOMPARE(settings.value(preference), value);

    markFile();
    // The same value again: no second signal and the mark survives.
    settings.setValue(preference, value);
    QCOMPARE(changed.count(), 1);
    QVERIFY(iniText().contains(mark));

    // A store of the next session sees the same value in effect.
    newSession(std::make_unique<FakeCredentialStore>());
    // A new spy is needed because the first one watched the destroyed store.
    QSignalSpy nextChanged(&this->settings(), &FolvaneSettings::changed);
    this->settings().setValue(preference, value);
    QVERIFY(nextChanged.isEmpty());
    QVERIFY(iniText().contains(mark));
}

void TestFolvaneSettings::migration_data()
{
    QTest::addColumn<QVariantMap>("oldValues"); // keys below the 1.0 group
    QTest::addColumn<QVariantMap>("expected");  // keys below the 2.4 group; an invalid value: absent

    const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03", 6);
    // Keys that were not in the old group still come out with their defaults (visible false,
    // showLeftSidePanel true, subTabNum 1), while geometry is carried over as it was.
    QTest::newRow("geometry only") << QVariantMap{{"Main window/geometry", geometry}}
                                   << QVariantMap{{"Main window/geometry", geometry},
                                                  {"Main window/state", QVariant()},
                                                  {"Main window/OperationsPanel/visible", false},
                                                  {"Main window/Document/showLeftSidePanel", true},
                                                  {"Main window/Document/subTabNum", 1}};
    // State, header state and splitter state set in 1.0 are expected absent from 2.4, while the
    // scalar preferences are copied.
    QTest::newRow("everything")
        << QVariantMap{{"Log/DebugOutput", true},
                       {"Proxy/type", int(QNetworkProxy::HttpProxy)},
                       {"Proxy/host", "proxy.localhost"},
                       {"Proxy/port", 3128},
                       {"Proxy/user", "anna"},
                       {"Language/locale", "ru"},
                       {"Main window/state", QByteArray("state")},
                       {"Main window/OperationsPanel/visible", true},
                       {"Main window/OperationsPanel/headerState", QByteArray("header")},
                       {"Main window/Document/subTabNum", 2},
                       {"Main window/Document/pushedScaleButton", 3},
                       {"Main window/Document/colorIsInverted", true},
                       {"Main window/Document/Splitter/State", QByteArray("splitter")}}
        << QVariantMap{{"Log/DebugOutput", true},
                       {"Proxy/type", int(QNetworkProxy::HttpProxy)},
                       {"Proxy/host", "proxy.localhost"},
                       {"Proxy/port", 3128},
                       {"Proxy/user", "anna"},
                       {"Language/locale", "ru"},
                       {"Main window/geometry", QVariant()},
                       {"Main window/state", QVariant()},
                       {"Main window/OperationsPanel/visible", true},
                       {"Main window/OperationsPanel/headerState", QVariant()},
                       {"Main window/Document/subTabNum", 2},
                       {"Main window/Document/pushedScaleButton", 3},
                       {"Main window/Document/colorIsInverted", true},
                       {"Main window/Document/Splitter/State", QVariant()}};
    // Keys that settings does not know are not copied.
    QTest::newRow("nothing to carry over")
        << QVariantMap{{"Other/key", 1}} << QVariantMap{{"Other/key", QVariant()}};
}

void TestFolvaneSettings::migration()
{
    QFETCH(QVariantMap, oldValues);
    QFETCH(QVariantMap, expected);
    {
        // The braces end this handle's life before migration reads the file.
        auto file = settings().openFile();
        for (auto it = oldValues.cbegin(); it != oldValues.cend(); ++it)
            file->setValue(QStringLiteral("1.0/") + it.key(), it.value());
    }

    settings().migrateFromPreviousVersion();

    auto file = settings().openFile();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString key = QStringLiteral("2.4/") + it.key();
        // An invalid expected value means the key must be absent.
        if (!it.value().isValid()) {
            QVERIFY2(!file->contains(key), qPrintable(key));
            continue;
        }
        QVERIFY2(file->contains(key), qPrintable(key));
        // INI values come back as text, so both sides compare as strings: 3128 against "3128".
        QCOMPARE(file->value(key).toString(), it.value().toString());
    }
    // The old group stays as it was.
    for (auto it = oldValues.cbegin(); it != oldValues.cend(); ++it)
        QCOMPARE(file->value(QStringLiteral("1.0/") + it.key()).toString(), it.value().toString());
}

void TestFolvaneSettings::migrationRunsOnce()
{
    auto file = settings().openFile();
    file->setValue(QStringLiteral("1.0/Main window/Document/subTabNum"), 2);
    // Writes the old-group value out before migration reads the file.
    file->sync();
    FolvaneSettings &settings = this->settings();
    settings.migrateFromPreviousVersion();
    QCOMPARE(settings.subTabNum(), 2);

    // A later change of this version is not overwritten by another migration.
    settings.setSubTabNum(4);
    // A second migration finds the 2.4 value and leaves it, so 4 stays.
    settings.migrateFromPreviousVersion();
    QCOMPARE(settings.subTabNum(), 4);
}

void TestFolvaneSettings::proxyRoundTrip()
{
    // A fresh fake, so its secrets hold only this proxy's password.
    FakeCredentialStore *store = useFakeStore();
    // Non-ASCII characters check the UTF-8 handling on the way into the keyring and the proxy.
    const QString password = QStringLiteral("pässwörд€");
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.localhost"), 3128,
                              QStringLiteral("jürgen"), password);
    settings().setProxy(proxy);

    // Exactly one secret was stored, and it equals the password.
    QCOMPARE(store->secrets().values(), QStringList{password});
    // setProxy also applies the proxy application-wide.
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.localhost"));
    // The proxy receives the password's UTF-8 bytes, one character per byte.
    QCOMPARE(QNetworkProxy::applicationProxy().password(), QString::fromLatin1(password.toUtf8()));

    // A new session with the same keyring reads everything back.
    auto nextSession = FakeCredentialStore::sharingWith(*store);
    // Reassigned before newSession destroys the previous fake along with its settings, so store
    // never dangles.
    store = nextSession.get();
    newSession(std::move(nextSession));
    const QNetworkProxy read = settings().proxy();
    QCOMPARE(read.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(read.hostName(), proxy.hostName());
    QCOMPARE(read.port(), quint16(3128));
    QCOMPARE(read.user(), proxy.user());
    QCOMPARE(read.password(), password);
    // The password came from the keyring, so it is not marked as kept only for the session.
    QVERIFY(!settings().proxyPasswordIsSessionOnly());

    // Clearing the password clears it in the keyring too.
    settings().setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.hostName(), 3128, proxy.user()));
    QVERIFY(store->secrets().isEmpty());
    QCOMPARE(settings().proxy().password(), QString());
}

void TestFolvaneSettings::passwordNeverInTheFile()
{
    const QString password = QStringLiteral("s3cret-Ä");
    settings().setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("localhost"), 1080,
                                      QStringLiteral("u"), password));
    const QString text = iniText();
    QVERIFY(text.contains(QLatin1String("user=u")));
    QVERIFY(!text.contains(QLatin1String("password")));
    // The other tests write legacy passwords as Base64 of their UTF-8 bytes; that form must be
    // absent too.
    QVERIFY(!text.contains(QString::fromLatin1(password.toUtf8().toBase64())));
}

void TestFolvaneSettings::legacyPasswordMovesToCredentialStore_data()
{
    QTest::addColumn<QString>("group");
    // The legacy password must move out of the file from either group.
    QTest::newRow("this version's group") << QStringLiteral("2.4");
    QTest::newRow("migrated from 1.0") << QStringLiteral("1.0");
}

void TestFolvaneSettings::legacyPasswordMovesToCredentialStore()
{
    QFETCH(QString, group);
    const QString password = QStringLiteral("ключ");
    {
        auto file = settings().openFile();
        file->setValue(group + QStringLiteral("/Proxy/type"), int(QNetworkProxy::HttpProxy));
        file->setValue(group + QStringLiteral("/Proxy/user"), QStringLiteral("anna"));
        // The legacy format: Base64 of the UTF-8 bytes, under Proxy/password.
        file->setValue(group + QStringLiteral("/Proxy/password"), password.toUtf8().toBase64());
    }
    // A new session after writing, so the store starts from a file holding the legacy password.
    FakeCredentialStore *store = useFakeStore();

    FolvaneSettings &settings = this->settings();
    // After migration the password is readable and lives only in the keyring, and no password key
    // is left in the file.
    settings.migrateFromPreviousVersion();
    QCOMPARE(settings.proxy().password(), password);
    QCOMPARE(store->secrets().values(), QStringList{password});
    QVERIFY(!iniText().contains(QLatin1String("password")));
}

void TestFolvaneSettings::unavailableCredentialStoreKeepsPasswordForSession()
{
    FakeCredentialStore *store = useFakeStore();
    // Makes the fake credential store fail, so passwords cannot be moved into it.
    store->failing = true;
    const QByteArray legacy = QStringLiteral("alt").toUtf8().toBase64();
    FolvaneSettings &settings = this->settings();
    // Written in this version's group after the store exists; proxy() still finds it in the file.
    settings.openFile()->setValue(QStringLiteral("2.4/Proxy/password"), legacy);

    // An old password that cannot be moved stays where it is, and is used.
    QCOMPARE(settings.proxy().password(), QStringLiteral("alt"));
    QVERIFY(settings.proxyPasswordIsSessionOnly());
    QVERIFY(!settings.proxyPasswordError().isEmpty());
    QVERIFY(iniText().contains(QString::fromLatin1(legacy)));

    // A new password is kept for the session, never written to the file.
    settings.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("localhost"), 8080,
                                    QStringLiteral("anna"), QStringLiteral("neu")));
    QCOMPARE(settings.proxy().password(), QStringLiteral("neu"));
    QVERIFY(settings.proxyPasswordIsSessionOnly());
    QVERIFY(!iniText().contains(QString::fromLatin1(QByteArray("neu").toBase64())));
    // The session-only password is still applied to the application proxy.
    QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("neu"));

    // Once the keyring answers again, the next save puts the password there.
    store->failing = false;
    // Saving the current proxy again is enough to move the password into the keyring and remove
    // the legacy entry, so no "password" text is left.
    settings.setProxy(settings.proxy());
    QVERIFY(!settings.proxyPasswordIsSessionOnly());
    QCOMPARE(store->secrets().values(), QStringList{QStringLiteral("neu")});
    QVERIFY(!iniText().contains(QLatin1String("password")));
}

void TestFolvaneSettings::defaultProxyUsesSystemConfiguration()
{
    FolvaneSettings &settings = this->settings();
    settings.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("localhost"), 3128));
    // A concrete proxy turns off the system proxy configuration.
    QVERIFY(!QNetworkProxyFactory::usesSystemConfiguration());
    settings.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy, QStringLiteral("localhost"), 3128,
                                    QStringLiteral("anna")));
    // DefaultProxy turns it on, yet the host, port and user are still stored and read back.
    QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
    const QNetworkProxy stored = settings.proxy();
    QCOMPARE(stored.type(), QNetworkProxy::DefaultProxy);
    QCOMPARE(stored.hostName(), QStringLiteral("localhost"));
    QCOMPARE(stored.port(), quint16(3128));
    QCOMPARE(stored.user(), QStringLiteral("anna"));
}

// Runs with a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestFolvaneSettings)
#include "tst_folvanesettings.moc"
