// The proxy form and its import sources, on real files in a temporary home folder.

#include "app/fakecredentialstore.h"
#include "app/folvanesettings.h"
#include "settings/proxyauthdialog.h"
#include "settings/proxysettingsmodel.h"
#include "settings/proxysettingswidget.h"

#include <QAuthenticator>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QNetworkProxy::ProxyType)

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestProxySettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firefoxPrefs_data();
    void firefoxPrefs();
    void firefoxProfilesAndOpera();
    void environment_data();
    void environment();
    void feedbackNeverCarriesPassword();
    void formStates();
    void saveAndCancel();
    void sessionOnlyPasswordShown();
    void authenticationDialog();

private:
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_home;
    std::unique_ptr<FolvaneSettings> m_settings;
};

void TestProxySettings::initTestCase()
{
    m_settings =
        std::make_unique<FolvaneSettings>(m_settingsDir.path(), std::make_unique<FakeCredentialStore>());
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    qunsetenv("all_proxy");
}

void TestProxySettings::init()
{
    m_settings->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

void TestProxySettings::firefoxPrefs_data()
{
    QTest::addColumn<QByteArray>("prefs");
    QTest::addColumn<QNetworkProxy::ProxyType>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    const QByteArray http = "user_pref(\"network.proxy.http\", \"10.0.0.1\");\n"
                            "user_pref(\"network.proxy.http_port\", 3128);\n";
    QTest::newRow("http, type 1") << http + "user_pref(\"network.proxy.type\", 1);\n"
                                  << QNetworkProxy::HttpProxy << "10.0.0.1" << 3128;
    QTest::newRow("type 5: system settings, not found") << http + "user_pref(\"network.proxy.type\", 5);\n"
                                                        << QNetworkProxy::DefaultProxy << "10.0.0.1" << 3128;
    QTest::newRow("type 0: direct") << http + "user_pref(\"network.proxy.type\", 0);\n"
                                    << QNetworkProxy::NoProxy << "" << 0;
    QTest::newRow("http and socks in file order")
        << http + "user_pref(\"network.proxy.socks\", \"10.0.0.2\");\n"
                  "user_pref(\"network.proxy.socks_port\", 1080);\n"
                  "user_pref(\"network.proxy.type\", 1);\n"
        << QNetworkProxy::HttpProxy << "10.0.0.1" << 3128;
    QTest::newRow("socks only") << QByteArray("user_pref(\"network.proxy.socks\", \"s.example\");\n"
                                              "user_pref(\"network.proxy.socks_port\", 1080);\n"
                                              "user_pref(\"network.proxy.http_port\", 8080);\n"
                                              "user_pref(\"network.proxy.type\", 1);\n")
                                << QNetworkProxy::Socks5Proxy << "s.example" << 1080;
    QTest::newRow("no type pref: system settings")
        << http << QNetworkProxy::DefaultProxy << "10.0.0.1" << 3128;
}

void TestProxySettings::firefoxPrefs()
{
    QFETCH(QByteArray, prefs);
    QFETCH(QNetworkProxy::ProxyType, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath("prefs.js"), prefs));
    const QNetworkProxy proxy = ProxySettingsModel::readFirefoxPrefs(folder.filePath("prefs.js"));
    QCOMPARE(proxy.type(), type);
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(int(proxy.port()), port);
    QCOMPARE(ProxySettingsModel::readFirefoxPrefs(folder.filePath("missing.js")).type(),
             QNetworkProxy::NoProxy);
}

void TestProxySettings::firefoxProfilesAndOpera()
{
    const QString home = m_home.path();
    QVERIFY(writeFile(home + "/.mozilla/firefox/profiles.ini",
                      "[General]\nStartWithLastProfile=1\n\n"
                      "[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\n\n"
                      "[Profile1]\nName=work\nIsRelative=1\nPath=efgh.work\n"));
    QVERIFY(writeFile(home + "/.mozilla/firefox/abcd.default/prefs.js",
                      "user_pref(\"network.proxy.http\", \"10.0.0.1\");\n"
                      "user_pref(\"network.proxy.http_port\", 3128);\n"
                      "user_pref(\"network.proxy.type\", 1);\n"));
    QVERIFY(
        writeFile(home + "/.mozilla/firefox/efgh.work/prefs.js", "user_pref(\"network.proxy.type\", 5);\n"));
    QVERIFY(writeFile(home + "/.opera/operaprefs.ini",
                      "[Proxy]\nUse HTTP=1\nHTTP server=opera-proxy:8081\nHTTPS server=other:1\n"));

    ProxySettingsModel model(home, {{"https_proxy", "http://envproxy:3129"}}, nullptr);
    const QList<ProxyImportEntry> entries = model.importEntries();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).caption, QStringLiteral("Mozilla"));
    QVERIFY(entries.at(0).found);
    QCOMPARE(entries.at(0).proxy.hostName(), QStringLiteral("10.0.0.1"));
    QCOMPARE(entries.at(1).caption, QStringLiteral("Mozilla - Profile1"));
    QVERIFY(!entries.at(1).found);
    QCOMPARE(entries.at(2).caption, QStringLiteral("Opera"));
    QVERIFY(entries.at(2).found);
    QCOMPARE(entries.at(2).proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(entries.at(2).proxy.hostName(), QStringLiteral("opera-proxy"));
    QCOMPARE(entries.at(2).proxy.port(), quint16(8081));
    QCOMPARE(entries.at(3).caption, QStringLiteral("System (environment)"));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(model.index(0)).toString(), QStringLiteral("Choose from list..."));
    QVERIFY(model.data(model.index(0), ProxySettingsModel::ProxyRole).isNull());
    QCOMPARE(model.data(model.index(3), ProxySettingsModel::ProxyRole).value<QNetworkProxy>().hostName(),
             QStringLiteral("opera-proxy"));

    // Only found entries get a menu action; choosing one fills the form.
    ProxySettingsWidget widget(m_settings.get(), nullptr, new ProxySettingsModel(home, {}, nullptr));
    QStringList actions;
    for (QAction *action : widget.importMenu()->actions())
        actions << action->text();
    QCOMPARE(actions, (QStringList{"Mozilla", "Opera"}));
    widget.importMenu()->actions().at(1)->trigger();
    QCOMPARE(widget.currentProxy().type(), QNetworkProxy::HttpProxy);
    QCOMPARE(widget.currentProxy().hostName(), QStringLiteral("opera-proxy"));
    QVERIFY(widget.isChanged());
}

void TestProxySettings::environment_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QNetworkProxy::ProxyType>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");

    QTest::newRow("unset") << ""
                           << "" << false << QNetworkProxy::NoProxy << "" << 0 << "";
    QTest::newRow("https_proxy") << "https_proxy"
                                 << "http://proxy.lan:3128/" << true << QNetworkProxy::HttpProxy
                                 << "proxy.lan" << 3128 << "";
    QTest::newRow("with credentials") << "http_proxy"
                                      << "http://bob:s3cret@proxy.lan:8000" << true
                                      << QNetworkProxy::HttpProxy << "proxy.lan" << 8000 << "bob";
    QTest::newRow("socks in all_proxy")
        << "all_proxy"
        << "socks5h://10.1.1.1:1081" << true << QNetworkProxy::Socks5Proxy << "10.1.1.1" << 1081 << "";
    QTest::newRow("no scheme") << "HTTP_PROXY"
                               << "proxy.lan:81" << true << QNetworkProxy::HttpProxy << "proxy.lan" << 81
                               << "";
}

void TestProxySettings::environment()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, found);
    QFETCH(QNetworkProxy::ProxyType, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QMap<QString, QString> environment;
    if (!name.isEmpty())
        environment.insert(name, value);
    const ProxyImportEntry entry = ProxySettingsModel::readEnvironment(environment);
    QCOMPARE(entry.found, found);
    QCOMPARE(entry.proxy.type(), type);
    QCOMPARE(entry.proxy.hostName(), host);
    QCOMPARE(int(entry.proxy.port()), port);
    QCOMPARE(entry.proxy.user(), user);
    QVERIFY(entry.proxy.password().isEmpty());
}

void TestProxySettings::feedbackNeverCarriesPassword()
{
    ProxySettingsWidget widget(
        m_settings.get(), nullptr,
        new ProxySettingsModel(m_home.path(), {{"http_proxy", "http://u:envpass@h:1"}}, nullptr));
    auto *detect = widget.findChild<QCheckBox *>("detectSettingsCheckBox");
    detect->setChecked(false);
    widget.findChild<QComboBox *>("typeComboBox")->setCurrentIndex(0); // Direct connection
    widget.findChild<QLineEdit *>("hostLineEdit")->clear();
    widget.findChild<QSpinBox *>("portSpinBox")->setValue(0);
    QString text = QString::fromUtf8(QByteArray::fromBase64(
        QUrlQuery(widget.feedbackUrl()).queryItemValue("proxySettings", QUrl::FullyDecoded).toLatin1()));
    QVERIFY2(text.startsWith("caption=FolvaneClient,type=NoProxy,host=,port=0,user=;"), qPrintable(text));

    widget.setProxyToForm(QNetworkProxy(QNetworkProxy::HttpProxy, "p.lan", 3128, "alice", "topsecret"));
    text = QString::fromUtf8(QByteArray::fromBase64(
        QUrlQuery(widget.feedbackUrl()).queryItemValue("proxySettings", QUrl::FullyDecoded).toLatin1()));
    QVERIFY2(text.startsWith("caption=FolvaneClient,type=HttpProxy,host=p.lan,port=3128,user=alice;"),
             qPrintable(text));
    QVERIFY(text.contains("caption=System (environment),type=HttpProxy,host=h,port=1,user=u;"));
    QVERIFY(!text.contains("topsecret"));
    QVERIFY(!text.contains("envpass"));
    QCOMPARE(widget.feedbackUrl().path(), QStringLiteral("/support"));
}

void TestProxySettings::formStates()
{
    // A stored automatic proxy: the box is checked and the other controls are off.
    ProxySettingsWidget widget(m_settings.get(), nullptr, new ProxySettingsModel(m_home.path(), {}, nullptr));
    auto *detect = widget.findChild<QCheckBox *>("detectSettingsCheckBox");
    auto *type = widget.findChild<QComboBox *>("typeComboBox");
    auto *host = widget.findChild<QLineEdit *>("hostLineEdit");
    auto *port = widget.findChild<QSpinBox *>("portSpinBox");
    auto *auth = widget.findChild<QCheckBox *>("authCheckBox");
    QVERIFY(detect->isChecked());
    for (QWidget *control : {static_cast<QWidget *>(type), static_cast<QWidget *>(host),
                             static_cast<QWidget *>(port), static_cast<QWidget *>(auth)})
        QVERIFY(!control->isEnabled());
    QVERIFY(!widget.isChanged());

    // Without a system proxy, unticking shows the system's answer: a direct connection.
    detect->setChecked(false);
    QCOMPARE(type->currentData().toInt(), int(QNetworkProxy::NoProxy));
    QCOMPARE(type->currentText(), QStringLiteral("Direct connection"));
    QVERIFY(type->isEnabled());
    QVERIFY(!host->isEnabled() && !port->isEnabled() && !auth->isEnabled());
    QCOMPARE(widget.currentProxy().type(), QNetworkProxy::NoProxy);

    type->setCurrentIndex(type->findData(int(QNetworkProxy::HttpProxy)));
    QVERIFY(host->isEnabled() && port->isEnabled() && auth->isEnabled());
    auth->setChecked(true);
    QVERIFY(widget.findChild<QLineEdit *>("loginLineEdit")->isEnabled());

    // Direct connection: host, port and authentication off, authentication unticked.
    type->setCurrentIndex(type->findData(int(QNetworkProxy::NoProxy)));
    QVERIFY(!host->isEnabled());
    QVERIFY(!port->isEnabled());
    QVERIFY(!auth->isEnabled());
    QVERIFY(!auth->isChecked());
    QCOMPARE(widget.currentProxy().type(), QNetworkProxy::NoProxy);
}

void TestProxySettings::saveAndCancel()
{
    FolvaneSettings &settings = *m_settings;
    ProxySettingsWidget widget(&settings, nullptr, new ProxySettingsModel(m_home.path(), {}, nullptr));
    QSignalSpy changed(&widget, &ProxySettingsWidget::changed);
    auto *warning = widget.findChild<QWidget *>("warningWidget");
    widget.show();
    QVERIFY(!warning->isVisible());

    const QNetworkProxy chosen(QNetworkProxy::HttpProxy, "proxy.lan", 3128, "alice", "pässword");
    widget.findChild<QCheckBox *>("detectSettingsCheckBox")->setChecked(false);
    widget.setProxyToForm(chosen);
    QVERIFY(changed.count() > 0);
    QVERIFY(widget.isChanged());
    QVERIFY(warning->isVisible());

    // Cancel goes back to the stored automatic setting.
    widget.revert();
    QVERIFY(!widget.isChanged());
    QCOMPARE(widget.currentProxy().type(), QNetworkProxy::DefaultProxy);
    QVERIFY(!warning->isVisible());

    widget.findChild<QCheckBox *>("detectSettingsCheckBox")->setChecked(false);
    widget.setProxyToForm(chosen);
    QVERIFY(widget.submit());
    QVERIFY(!widget.isChanged());
    const QNetworkProxy stored = settings.proxy();
    QCOMPARE(stored.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(stored.hostName(), QStringLiteral("proxy.lan"));
    QCOMPARE(stored.port(), quint16(3128));
    QCOMPARE(stored.user(), QStringLiteral("alice"));
    QCOMPARE(stored.password(), QStringLiteral("pässword"));
    // The password is not in the settings file.
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("p\xC3\xA4ssword"));

    ProxySettingsWidget reopened(&settings, nullptr, new ProxySettingsModel(m_home.path(), {}, nullptr));
    QVERIFY(!reopened.isChanged());
    QCOMPARE(reopened.currentProxy().hostName(), QStringLiteral("proxy.lan"));
    QVERIFY(reopened.findChild<QCheckBox *>("authCheckBox")->isChecked());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestProxySettings::sessionOnlyPasswordShown()
{
    auto store = std::make_unique<FakeCredentialStore>();
    store->failing = true;
    FolvaneSettings settings(m_settingsDir.path(), std::move(store));
    ProxySettingsWidget widget(&settings, nullptr, new ProxySettingsModel(m_home.path(), {}, nullptr));
    auto *note = widget.findChild<QLabel *>("sessionOnlyLabel");
    widget.show();
    QVERIFY(!note->isVisible());
    widget.findChild<QCheckBox *>("detectSettingsCheckBox")->setChecked(false);
    widget.setProxyToForm(QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.lan", 3128, "alice", "secret"));
    widget.submit();
    QVERIFY(note->isVisible());
    QCOMPARE(settings.proxy().password(), QStringLiteral("secret"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestProxySettings::authenticationDialog()
{
    QAuthenticator authenticator;
    authenticator.setUser("old");
    {
        ProxyAuthDialog dialog("proxy.lan:3128", &authenticator);
        QVERIFY(dialog.findChild<QLabel *>("labelTitle")->text().contains("Proxy 'proxy.lan:3128' requires"));
        QCOMPARE(dialog.userNameEdit()->text(), QStringLiteral("old"));
        dialog.userNameEdit()->setText("bob");
        dialog.passwordEdit()->setText("pw");
        dialog.findChild<QPushButton *>("ButtonCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(authenticator.user(), QStringLiteral("old"));
    {
        ProxyAuthDialog dialog("<b>proxy</b>:1", &authenticator);
        QVERIFY(dialog.findChild<QLabel *>("labelTitle")->text().contains("&lt;b&gt;proxy"));
        dialog.userNameEdit()->setText("bob");
        dialog.passwordEdit()->setText("pw");
        dialog.findChild<QPushButton *>("ButtonOk")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(authenticator.user(), QStringLiteral("bob"));
    QCOMPARE(authenticator.password(), QStringLiteral("pw"));
}

QTEST_MAIN(TestProxySettings)
#include "tst_proxysettings.moc"
