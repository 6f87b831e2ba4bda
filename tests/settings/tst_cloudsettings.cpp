// Synchronisation of the preferences between two client profiles of one customer, through the store
// emulator over real HTTPS: the first posts, the store hands the text to the second, whose open
// viewers follow it.

#include "app/folvanesettings.h"
#include "client/clientservices.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkcookiejarex.h"
#include "settings/cloudsettings.h"
#include "settings/cloudsettingsinternal.h"
#include "settings/translationmodel.h"
#include "support/storeemulator.h"
#include "viewer/documentwidget.h"

#include <QAction>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// One client profile: the client's services over a settings folder of its own (cookies, cache,
// settings file), as the start-up builds them against the store.
struct Profile
{
    Profile(const QString &folder, const StoreEmulator &store)
        : client(options(folder, store)), settings(*client.settings()), manager(client.network()),
          cloud(client.cloudSettings())
    {
    }

    static ClientOptions options(const QString &folder, const StoreEmulator &store)
    {
        ClientOptions options;
        options.storeUrl = store.baseUrl();
        options.caFile = store.caFile();
        options.settingsDirectory = folder;
        return options;
    }

    ClientServices client;
    FolvaneSettings &settings;
    NetworkAccessManagerEx *manager;
    CloudSettingsInternal *cloud;
};

class TestCloudSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void syncsBetweenTwoProfiles();
    void openViewerFollowsIncomingSettings();
    void incomingTextApplied_data();
    void incomingTextApplied();
    void languageCodeShape_data();
    void languageCodeShape();

private:
    // Loads a store page, so that the store's synchronisation headers reach the profile.
    void visitStore(Profile &profile);
    QList<StoreRequest> posts();

    std::unique_ptr<StoreEmulator> m_store;
    QTemporaryDir m_first;
    QTemporaryDir m_second;
};

void TestCloudSettings::initTestCase()
{
    m_store = std::make_unique<StoreEmulator>();
    QVERIFY2(m_store->start(), qPrintable(m_store->errorString()));
}

void TestCloudSettings::cleanupTestCase()
{
    m_store.reset();
}

void TestCloudSettings::visitStore(Profile &profile)
{
    std::unique_ptr<QNetworkReply> reply(profile.manager->get(QNetworkRequest(m_store->baseUrl())));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
}

QList<StoreRequest> TestCloudSettings::posts()
{
    return m_store->requests(QStringLiteral("/settings/update"), "POST");
}

void TestCloudSettings::syncsBetweenTwoProfiles()
{
    const QNetworkCookie login = m_store->login(QStringLiteral("alice"));
    QVERIFY(login.name() == "FedAuth");
    const QString hostileLanguage = QStringLiteral("r'u\\");
    {
        Profile first(m_first.path(), *m_store);
        first.manager->cookieJar()->setCookiesFromUrl({login}, m_store->baseUrl());

        // Before the store allows synchronisation a change is kept locally only.
        first.settings.setShowLeftSidePanel(false);
        QCOMPARE(first.settings.showLeftSidePanel(), false);

        QSignalSpy state(first.cloud, &CloudSettingsInternal::syncStateChanged);
        visitStore(first);
        QTRY_VERIFY(first.cloud->synchronizationAllowed());
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toBool(), true);
        QVERIFY(m_store->clearRequestLog());

        first.settings.setColorIsInverted(true);
        QTRY_COMPARE_WITH_TIMEOUT(posts().size(), 1, 15000);
        // The whole set, in the store's names and order; the panel flag is not part of it.
        QCOMPARE(posts().at(0).body,
                 QByteArray("{language:'',leftSideDocPanelIsVisible:false,selectedToolBoxItem:1,"
                            "pushedScaleButton:0,colorIsInverted:true}"));
        QVERIFY(posts().at(0).https);

        // The same value again posts nothing; the next real change is the barrier.
        first.settings.setColorIsInverted(true);
        first.settings.setLanguage(hostileLanguage);
        QTRY_COMPARE_WITH_TIMEOUT(posts().size(), 2, 15000);
        QTRY_VERIFY(!m_store->storedSettings(QStringLiteral("alice")).isEmpty());

        // Disallowed again: stored, not posted.
        first.cloud->applyIncomingSettings(false, QByteArray());
        first.settings.setPushedScaleButton(2);
        QCOMPARE(first.settings.pushedScaleButton(), 2);
        first.cloud->applyIncomingSettings(true, QByteArray());
        first.settings.setSubTabNum(0);
        QTRY_COMPARE_WITH_TIMEOUT(posts().size(), 3, 15000);
        QVERIFY(posts().at(2).body.contains("pushedScaleButton:2"));
        QTRY_VERIFY(m_store->storedSettings(QStringLiteral("alice")).contains("selectedToolBoxItem:0"));
    }
    {
        Profile second(m_second.path(), *m_store);
        second.manager->cookieJar()->setCookiesFromUrl({login}, m_store->baseUrl());
        QCOMPARE(second.settings.colorIsInverted(), false);
        visitStore(second);
        QTRY_VERIFY_WITH_TIMEOUT(second.settings.colorIsInverted(), 15000);
        // Not a language the client has: the rest is taken, the language is not.
        QCOMPARE(second.settings.language(), QString());
        QCOMPARE(second.settings.pushedScaleButton(), 2);
        QCOMPARE(second.settings.subTabNum(), 0);
        QCOMPARE(second.settings.showLeftSidePanel(), false);
        // Applying what came in does not post it back.
        QCOMPARE(posts().size(), 3);
    }
}

void TestCloudSettings::openViewerFollowsIncomingSettings()
{
    const QString customer = QStringLiteral("carol");
    const QNetworkCookie login = m_store->login(customer);
    QTemporaryDir firstFolder;
    QTemporaryDir secondFolder;
    {
        Profile first(firstFolder.path(), *m_store);
        first.manager->cookieJar()->setCookiesFromUrl({login}, m_store->baseUrl());
        visitStore(first);
        QTRY_VERIFY(first.cloud->synchronizationAllowed());
        first.settings.setColorIsInverted(true);
        first.settings.setPushedScaleButton(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_store->storedSettings(customer).contains("pushedScaleButton:2"), 15000);
        QVERIFY(m_store->storedSettings(customer).contains("colorIsInverted:true"));
    }

    Profile second(secondFolder.path(), *m_store);
    second.manager->cookieJar()->setCookiesFromUrl({login}, m_store->baseUrl());
    DocumentParameters parameters;
    parameters.url = m_store->documentUrl(QStringLiteral("portrait"));
    parameters.pagesCount = 3;
    DocumentWidget viewer(parameters, second.client.viewerServices());
    // The viewer lays itself out from the stored preferences once it has started.
    QSignalSpy opened(&viewer, &DocumentWidget::documentOpened);
    QVERIFY(opened.wait(15000));
    auto *invert = viewer.action(QStringLiteral("actionInvert"));
    auto *fitPage = viewer.action(QStringLiteral("actionZoomPage"));
    QVERIFY(invert && fitPage);
    QVERIFY(!invert->isChecked());
    QVERIFY(!fitPage->isChecked());

    visitStore(second);
    QTRY_VERIFY_WITH_TIMEOUT(invert->isChecked(), 15000);
    QVERIFY(fitPage->isChecked());
}

void TestCloudSettings::incomingTextApplied_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("language");

    QTest::newRow("values applied, unknown ignored")
        << QByteArray("{colorIsInverted:true,pushedScaleButton:1,somethingNew:[1,2]}") << true << 1 << "";
    QTest::newRow("wrong kinds skipped")
        << QByteArray("{colorIsInverted:'yes',pushedScaleButton:true}") << false << 0 << "";
    QTest::newRow("expression: nothing applied")
        << QByteArray("{colorIsInverted:true,pushedScaleButton:1+1}") << false << 0 << "";
    QTest::newRow("truncated: nothing applied")
        << QByteArray("{colorIsInverted:true,pushedScaleButton:1") << false << 0 << "";
    // The interface language is one the client has (English always), or Auto.
    QTest::newRow("language the client has")
        << QByteArray("{language:'en',colorIsInverted:true}") << true << 0 << "en";
    QTest::newRow("language the client lacks")
        << QByteArray("{language:'xx',colorIsInverted:true}") << true << 0 << "";
    QTest::newRow("not a language") << QByteArray("{language:'r\\'u',pushedScaleButton:2}") << false << 2
                                    << "";
    QTest::newRow("a path for a language")
        << QByteArray("{language:'../en',colorIsInverted:true}") << true << 0 << "";
    QTest::newRow("a language in capitals")
        << QByteArray("{language:'EN',colorIsInverted:true}") << true << 0 << "";
    QTest::newRow("invalid UTF-8: nothing applied")
        << QByteArray("{language:'\xff\xfe',colorIsInverted:true}") << false << 0 << "";
    QTest::newRow("invalid UTF-8 in a value not used: nothing applied")
        << QByteArray("{colorIsInverted:true,note:'\xc3\x28'}") << false << 0 << "";
}

void TestCloudSettings::incomingTextApplied()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, inverted);
    QFETCH(int, button);
    QFETCH(QString, language);
    QTemporaryDir folder;
    Profile profile(folder.path(), *m_store);
    QSignalSpy state(profile.cloud, &CloudSettingsInternal::syncStateChanged);
    QSignalSpy outgoing(profile.cloud, &CloudSettingsInternal::synchronizeSettings);
    profile.cloud->applyIncomingSettings(true, text);
    QCOMPARE(profile.settings.colorIsInverted(), inverted);
    QCOMPARE(profile.settings.pushedScaleButton(), button);
    QCOMPARE(profile.settings.language(), language);
    // Synchronisation is on even when the text was refused.
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.at(0).at(0).toBool(), true);
    QCOMPARE(outgoing.count(), 0);
}

void TestCloudSettings::languageCodeShape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("code");
    QTest::newRow("ru") << "ru" << true;
    QTest::newRow("three letters") << "fil" << true;
    QTest::newRow("with a region") << "pt_BR" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("capitals") << "RU" << false;
    QTest::newRow("a path") << "../ru" << false;
    QTest::newRow("a line break") << "ru\n" << false;
    QTest::newRow("a dash for the region") << "pt-BR" << false;
    QTest::newRow("too long") << "russian" << false;
}

void TestCloudSettings::languageCodeShape()
{
    QFETCH(QString, text);
    QFETCH(bool, code);
    QCOMPARE(TranslationModel::isLanguageCode(text), code);
}

QTEST_MAIN(TestCloudSettings)
#include "tst_cloudsettings.moc"
