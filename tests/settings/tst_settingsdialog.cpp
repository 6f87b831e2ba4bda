// The settings form: languages offered, Save and Cancel states; and the about box.

#include "app/applicationidentity.h"
#include "app/fakecredentialstore.h"
#include "app/folvanesettings.h"
#include "settings/aboutdialog.h"
#include "settings/generalsettingswidget.h"
#include "settings/proxysettingsmodel.h"
#include "settings/proxysettingswidget.h"
#include "settings/settingsdialog.h"
#include "settings/translationmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void languagesOffered_data();
    void languagesOffered();
    void storedLanguageWithoutCatalogueShowsAuto();
    void saveAndCancelFollowChanges();
    void languageNamesInTheInterfaceLanguage_data();
    void languageNamesInTheInterfaceLanguage();
    void aboutFillsPlaceholders();

private:
    SettingsDialog *makeDialog(FolvaneSettings *settings);

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_home;
    QTemporaryDir m_catalogues; // holds Folvane_ru.qm
    std::unique_ptr<FolvaneSettings> m_settings;
};

void TestSettingsDialog::initTestCase()
{
    ApplicationIdentity::apply();
    m_settings =
        std::make_unique<FolvaneSettings>(m_settingsDir.path(), std::make_unique<FakeCredentialStore>());
    QFile qm(m_catalogues.filePath("Folvane_ru.qm"));
    QVERIFY(qm.open(QIODevice::WriteOnly));
}

void TestSettingsDialog::init()
{
    FolvaneSettings &settings = *m_settings;
    settings.setLanguage(QString());
    settings.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

void TestSettingsDialog::languagesOffered_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("none") << QStringList{} << QStringList{"Auto", "English"} << QStringList{"", "en"};
    QTest::newRow("Русский (Russian)")
        << QStringList{"Folvane_ru.qm"} << QStringList{"Auto", "Русский (Russian)", "English"}
        << QStringList{"", "ru", "en"};
    QTest::newRow("others ignored") << QStringList{"Folvane_ru.qm", "qt_de.qm", "Other_fr.qm",
                                                   "Folvane_ru.ts"}
                                    << QStringList{"Auto", "Русский (Russian)", "English"}
                                    << QStringList{"", "ru", "en"};
    QTest::newRow("English once") << QStringList{"Folvane_en.qm", "Folvane_ru.qm"}
                                  << QStringList{"Auto", "English", "Русский (Russian)"}
                                  << QStringList{"", "en", "ru"};
    // "installed/": the installed catalogue folder, searched after the executable's.
    QTest::newRow("installed folder")
        << QStringList{"installed/Folvane_ru.qm"} << QStringList{"Auto", "Русский (Russian)", "English"}
        << QStringList{"", "ru", "en"};
    QTest::newRow("both folders, listed once")
        << QStringList{"Folvane_ru.qm", "installed/Folvane_ru.qm"}
        << QStringList{"Auto", "Русский (Russian)", "English"} << QStringList{"", "ru", "en"};
}

void TestSettingsDialog::languagesOffered()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    QFETCH(QStringList, codes);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("installed"));
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TranslationModel model(QStringList{folder.path(), folder.filePath("installed")}, nullptr);
    QCOMPARE(model.columnCount(), 2);
    QStringList shownNames;
    QStringList shownCodes;
    for (int row = 0; row < model.rowCount(); ++row) {
        shownNames << model.data(model.index(row, 0)).toString();
        shownCodes << model.data(model.index(row, 1)).toString();
    }
    // The listing order of the folder is not sorted: compare as sets past the fixed "Auto".
    QCOMPARE(shownNames.first(), QStringLiteral("Auto"));
    QCOMPARE(QSet<QString>(shownNames.begin(), shownNames.end()), QSet<QString>(names.begin(), names.end()));
    QCOMPARE(shownNames.size(), names.size());
    if (!files.contains("Folvane_en.qm"))
        QCOMPARE(shownNames, names);
    QCOMPARE(QSet<QString>(shownCodes.begin(), shownCodes.end()), QSet<QString>(codes.begin(), codes.end()));
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.indexOfLocale(shownCodes.at(row)), row);
    QCOMPARE(model.indexOfLocale("de"), -1);
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant());
}

void TestSettingsDialog::storedLanguageWithoutCatalogueShowsAuto()
{
    FolvaneSettings &settings = *m_settings;
    settings.setLanguage("de");
    GeneralSettingsWidget widget(&settings, nullptr, m_catalogues.path());
    QCOMPARE(widget.languageBox()->currentText(), QStringLiteral("Auto"));
    QVERIFY(!widget.isChanged());

    settings.setLanguage("ru");
    GeneralSettingsWidget russian(&settings, nullptr, m_catalogues.path());
    QCOMPARE(russian.languageBox()->currentText(), QStringLiteral("Русский (Russian)"));
}

SettingsDialog *TestSettingsDialog::makeDialog(FolvaneSettings *settings)
{
    return new SettingsDialog(
        new GeneralSettingsWidget(settings, nullptr, m_catalogues.path()),
        new ProxySettingsWidget(settings, nullptr, new ProxySettingsModel(m_home.path(), {}, nullptr)));
}

void TestSettingsDialog::saveAndCancelFollowChanges()
{
    FolvaneSettings &settings = *m_settings;
    std::unique_ptr<SettingsDialog> dialog(makeDialog(&settings));
    QComboBox *languages = dialog->generalWidget()->languageBox();
    QPushButton *save = dialog->saveButton();
    QPushButton *cancel = dialog->cancelButton();
    QVERIFY(!save->isEnabled() && !cancel->isEnabled());

    // Another language and back: unchanged again.
    languages->setCurrentIndex(1);
    QVERIFY(save->isEnabled() && cancel->isEnabled());
    languages->setCurrentIndex(0);
    QVERIFY(!save->isEnabled() && !cancel->isEnabled());

    // Cancel restores both groups.
    languages->setCurrentIndex(1);
    dialog->proxyWidget()->findChild<QCheckBox *>("detectSettingsCheckBox")->setChecked(false);
    cancel->click();
    QCOMPARE(languages->currentIndex(), 0);
    QVERIFY(dialog->proxyWidget()->findChild<QCheckBox *>("detectSettingsCheckBox")->isChecked());
    QVERIFY(!save->isEnabled());
    QCOMPARE(settings.language(), QString());

    // Save stores both.
    languages->setCurrentIndex(1); // Russian
    dialog->proxyWidget()->setProxyToForm(QNetworkProxy(QNetworkProxy::Socks5Proxy, "s.lan", 1080));
    dialog->proxyWidget()->findChild<QCheckBox *>("detectSettingsCheckBox")->setChecked(false);
    dialog->proxyWidget()->setProxyToForm(QNetworkProxy(QNetworkProxy::Socks5Proxy, "s.lan", 1080));
    QVERIFY(save->isEnabled());
    save->click();
    QVERIFY(!save->isEnabled() && !cancel->isEnabled());
    QCOMPARE(settings.language(), QStringLiteral("ru"));
    QCOMPARE(settings.proxy().type(), QNetworkProxy::Socks5Proxy);
    QCOMPARE(settings.proxy().hostName(), QStringLiteral("s.lan"));

    // Auto stores an empty language.
    languages->setCurrentIndex(0);
    save->click();
    QCOMPARE(settings.language(), QString());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestSettingsDialog::languageNamesInTheInterfaceLanguage_data()
{
    QTest::addColumn<bool>("russianInterface");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("English interface") << false << QStringList{"Auto", "Русский (Russian)", "English"};
    QTest::newRow("Russian interface") << true << QStringList{"Авто", "Русский", "English (Английский)"};
}

void TestSettingsDialog::languageNamesInTheInterfaceLanguage()
{
    // Each language by its own name, then by its name in the interface language where that differs.
    QFETCH(bool, russianInterface);
    QFETCH(QStringList, names);
    QTemporaryDir folder;
    QFile file(folder.filePath("Folvane_ru.qm"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral("Folvane_ru"), QStringLiteral(FOLVANE_BINARY_DIR "/bin")));
    if (russianInterface)
        QCoreApplication::installTranslator(&translator);
    TranslationModel model(folder.path(), nullptr);
    QCoreApplication::removeTranslator(&translator);
    QStringList listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed << model.data(model.index(row, 0)).toString();
    QCOMPARE(listed, names);
}

void TestSettingsDialog::aboutFillsPlaceholders()
{
    AboutDialog about;
    const QString year = QString::number(QDate::currentDate().year());
    QCOMPARE(about.versionLabel()->text(), QStringLiteral("Version ") + ApplicationIdentity::version());
    QVERIFY(about.copyrightLabel()->text().contains(year));

    // A catalogue that maps the texts to others with their placeholders: filled in again.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral("Folvane_ru"), QStringLiteral(FOLVANE_BINARY_DIR "/bin")));
    QCoreApplication::installTranslator(&translator);
    // The language change reaches the widgets as a posted event.
    QTRY_COMPARE(about.versionLabel()->text(), QStringLiteral("Версия ") + ApplicationIdentity::version());
    QVERIFY(about.copyrightLabel()->text().contains(year));
    QVERIFY(!about.copyrightLabel()->text().contains("%1"));
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(about.versionLabel()->text(), QStringLiteral("Version ") + ApplicationIdentity::version());

    QSignalSpy licence(&about, &AboutDialog::licenseAgreementRequested);
    emit about.licenseLabel()->linkActivated(QStringLiteral("%1"));
    QCOMPARE(licence.count(), 1);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
