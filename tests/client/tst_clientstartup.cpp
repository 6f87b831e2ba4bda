// The start-up's inputs: what main() reads from the environment, and that every option reaches the
// services built from it.
#include "app/fakecredentialstore.h"
#include "app/folvanesettings.h"
#include "client/clientservices.h"
#include "document/service/memorymanager.h"
#include "document/service/pagepdfstore.h"
#include "document/service/renderpool.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkcookiejarex.h"
#include "network/storeaddress.h"
#include "operations/orderdesk.h"
#include "operations/taskdialogs.h"
#include "viewer/pagewidgetmanager.h"
#include "viewer/viewerdialogs.h"

#include "folvaneconfig.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Task dialogs that answer every question with nothing: no file name, no printer, no pages and no
// cancel. A service handed them never waits on a user.
class NoTaskDialogs : public TaskDialogs
{
public:
    QString saveFileName(const QString &, const QString &, const QString &) override { return QString(); }
    QSharedPointer<QPrinter> choosePrinter() override { return nullptr; }
    QList<int> choosePages(QWidget *, const QString &, int, int) override { return {}; }
    bool cancelRestOfOrder(const QString &, int) override { return false; }
};

// Viewer dialogs that decline in the same way: no comment, no pages, a warning that shows nothing,
// and a wait that reports false at once.
class NoViewerDialogs : public ViewerDialogs
{
public:
    bool askComment(QWidget *, const QString &, const QString &, QString *) override { return false; }
    QList<int> choosePages(QWidget *, const QString &, int, int) override { return {}; }
    void warn(QWidget *, const QString &) override {}
    bool waitUntil(QWidget *, const QString &, const std::function<bool()> &) override { return false; }
};

} // namespace

class TestClientStartup : public QObject
{
    Q_OBJECT

private slots:
    void optionsFromTheEnvironment_data();
    void optionsFromTheEnvironment();
    void servicesFollowTheirOptions();
    void storeThatIsNotHttpsIsRefused_data();
    void storeThatIsNotHttpsIsRefused();
};

// Each row gives the two environment values and the store URL the options must then hold. The
// built-in address comes from FOLVANE_STORE_BASE_URL in folvaneconfig.h.
void TestClientStartup::optionsFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("storeUrl");
    QTest::addColumn<QByteArray>("caFile");
    QTest::addColumn<QUrl>("expectedStore");

    const QUrl builtIn(QStringLiteral(FOLVANE_STORE_BASE_URL));
    QTest::newRow("unset") << QByteArray() << QByteArray() << builtIn;
    // The expected URL gains a trailing slash, so fromEnvironment must turn ".../shop" into
    // ".../shop/".
    QTest::newRow("both") << QByteArray("https://127.0.0.1:9443/shop") << QByteArray("/tmp/ca.pem")
                          << QUrl("https://127.0.0.1:9443/shop/");
    // An ftp address is not used: the options fall back to the built-in store, and a warning
    // naming the variable is expected.
    QTest::newRow("unusable address") << QByteArray("ftp://localhost/") << QByteArray() << builtIn;
}

void TestClientStartup::optionsFromTheEnvironment()
{
    QFETCH(QByteArray, storeUrl);
    QFETCH(QByteArray, caFile);
    QFETCH(QUrl, expectedStore);

    qputenv("FOLVANE_STORE_URL", storeUrl);
    qputenv("FOLVANE_CA_FILE", caFile);
    // Only the ftp row expects the warning. ignoreMessage must be registered before
    // fromEnvironment logs it, and the test fails if the warning never comes.
    if (storeUrl.startsWith("ftp"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FOLVANE_STORE_URL"));
    const ClientOptions options = ClientOptions::fromEnvironment();
    // The variables are cleared before the comparisons, so a failing QCOMPARE, which returns at
    // once, still leaves them unset for the next row and the next test.
    qunsetenv("FOLVANE_STORE_URL");
    qunsetenv("FOLVANE_CA_FILE");
    QCOMPARE(options.storeUrl, expectedStore);
    // The CA path is compared as local 8-bit text, so it must pass through unchanged.
    QCOMPARE(options.caFile, QString::fromLocal8Bit(caFile));
    // The product asks with the real dialogs.
    QVERIFY(!options.taskDialogs && !options.viewerDialogs && !options.windowDialogs);
}

// Builds the options by hand, not from the environment, and checks that each one reaches the
// object that ClientServices builds from it.
void TestClientStartup::servicesFollowTheirOptions()
{
    // The temporary folder outlives the inner block, so it is only removed after the services that
    // write into it are gone.
    QTemporaryDir folder;
    ClientOptions options;
    // A closed loopback port: nothing here talks to the store.
    options.storeUrl = QUrl(QStringLiteral("https://127.0.0.1:1/shop/"));
    options.settingsDirectory = folder.path();
    // 3 * 1024 * 1024 = 3145728 bytes, expected back unchanged from pages()->budget().
    options.memoryBudget = 3 * 1024 * 1024;
    options.renderTimeLimitMs = 1500;
    auto taskDialogs = std::make_unique<NoTaskDialogs>();
    // The raw pointers are taken before the unique_ptrs move into the options. The test can then
    // compare identity after ClientServices owns the objects.
    TaskDialogs *asked = taskDialogs.get();
    options.taskDialogs = std::move(taskDialogs);
    // The viewer dialogs are shared, so the test's own pointer stays valid and can be compared
    // with viewer.dialogs later.
    auto viewerDialogs = std::make_shared<NoViewerDialogs>();
    options.viewerDialogs = viewerDialogs;
    auto credentials = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore *keyring = credentials.get();
    options.credentialStore = std::move(credentials);

    // isLive is static. It must be false before the services exist, true inside the block and
    // false again once the destructor has run.
    QVERIFY(!ClientServices::isLive());
    {
        ClientServices services(std::move(options));
        QVERIFY(ClientServices::isLive());
        // storeBaseUrl is process-wide state that the services set from options.storeUrl. The end
        // of the test puts it back with setStoreBaseUrl(QUrl()).
        QCOMPARE(storeBaseUrl(), QUrl(QStringLiteral("https://127.0.0.1:1/shop/")));
        // The settings file, the disk cache and the cookies are in the given folder, under the
        // names a user's files have.
        const QString root = QDir(folder.path()).absolutePath();
        QCOMPARE(services.settings()->settingsDirectory(), root);
        QVERIFY(QFile::exists(root + QStringLiteral("/Folvane.ini")));
        // For a root of "/tmp/x" and the default application name, the executable's name
        // "tst_clientstartup", this gives "/tmp/x/tst_clientstartup/CacheDir". The cookies live
        // one level below it.
        const QString cache =
            root + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("/CacheDir");
        QCOMPARE(services.network()->cacheDirectory(), cache);
        QCOMPARE(services.cookieJar()->cookieDirectory(), cache + QStringLiteral("/Cookies"));
        // The proxy password goes to the given credential store.
        services.settings()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("localhost"), 1,
                                                    QStringLiteral("anna"), QStringLiteral("geheim")));
        // The keyring holds exactly one secret, the password, and nothing else.
        QCOMPARE(keyring->secrets().values(), QStringList{QStringLiteral("geheim")});
        QCOMPARE(QNetworkProxy::applicationProxy().user(), QStringLiteral("anna"));
        QCOMPARE(services.pages()->budget(), qint64(3 * 1024 * 1024));
        QCOMPARE(services.renderPool()->timeLimit(), 1500);
        QCOMPARE(services.taskDialogs(), asked);
        // The order desk must use the same network manager as the services, not a second one.
        QCOMPARE(services.desk()->networkManager(), services.network());

        // viewerServices hands the viewer the objects the services already own. Each field is
        // compared by pointer, so none of them may be a copy.
        const ViewerServices viewer = services.viewerServices();
        QCOMPARE(viewer.network, services.network());
        QCOMPARE(viewer.settings, services.settings());
        QCOMPARE(viewer.memory, services.memory());
        QCOMPARE(viewer.pages, services.pages());
        QCOMPARE(viewer.desk.data(), services.desk());
        QCOMPARE(viewer.pageWidgets, services.pageWidgets());
        QCOMPARE(viewer.dialogs.get(), viewerDialogs.get());
    }
    QVERIFY(!ClientServices::isLive());
    // The folder was the client's own: the process's default is not bent towards it.
    QVERIFY(!FolvaneSettings::defaultDirectory().startsWith(QDir(folder.path()).absolutePath()));
    // The application proxy and the store URL are process-wide, so they are reset here to keep
    // later tests from inheriting them.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    setStoreBaseUrl(QUrl());
}

// The capital-letter row shows that the check ignores the scheme's case.
void TestClientStartup::storeThatIsNotHttpsIsRefused_data()
{
    QTest::addColumn<QByteArray>("storeUrl");
    QTest::newRow("plain http") << QByteArray("http://127.0.0.1:1/");
    QTest::newRow("HTTP in capitals") << QByteArray("HTTP://localhost:1/shop/");
}

// The client does not start against a store that is not https: it says why and ends with status 2,
// before any window and before anything of the client is set up.
void TestClientStartup::storeThatIsNotHttpsIsRefused()
{
    QFETCH(QByteArray, storeUrl);
    const QString client = QStringLiteral(FOLVANE_BINARY_DIR "/bin/folvane");
    QVERIFY2(QFileInfo::exists(client), qPrintable(client));
    // HOME and both XDG folders point into an empty temporary folder. Anything the client wrote
    // before refusing would land there, so the final check for an empty folder shows nothing was
    // set up.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FOLVANE_STORE_URL"), QString::fromLatin1(storeUrl));
    // The offscreen platform lets the client start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(client, QStringList());
    // The client gets up to 30 seconds to exit; a hang fails the test here.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    const QString address = QUrl(QString::fromLatin1(storeUrl)).toString();
    QVERIFY2(errors.startsWith(
                 QStringLiteral("folvane: the store address %1 is not an https address").arg(address)),
             qPrintable(errors));
    QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

QTEST_MAIN(TestClientStartup)
#include "tst_clientstartup.moc"
