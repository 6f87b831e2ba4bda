// The settings services inside the client: viewer preferences kept across documents and restarts,
// the language switch re-labelling the window and a viewer, the main window's clear-data and update
// entries, and the address field.

#include "app/folvanesettings.h"
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpluginfactoryex.h"
#include "settings/aboutdialog.h"
#include "settings/clearlocaldata.h"
#include "settings/settingsdialog.h"
#include "settings/updaterwidget.h"
#include "support/clientwindow.h"
#include "support/testmain.h"
#include "viewer/documentwidget.h"
#include "viewer/readingpositions.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

class TestSettingsIntegration : public QObject
{
    Q_OBJECT

private:
    // One client is shared by all slots. initTestCase starts it, and each slot uses its store
    // emulator, its services and its settings.
    ClientWindow m_client;

    // A viewer as a store page of the window embeds it, started as the page's script starts it.
    DocumentWidget *openViewer(MainWindow *window, const QString &id)
    {
        // Asks the window's factory for a document widget, as a store reading page for id would,
        // with the document URL as data and one param, pagesCount 3. qobject_cast gives null if
        // the factory returns something else or nothing, and start() runs only on a real viewer.
        // The caller owns the result.
        QObject *object = window->pluginFactory()->createForPage(
            m_client.store()->readingPageUrl(id), WebPluginFactoryEx::documentMimeType(),
            m_client.store()->documentUrl(id), {"pagesCount"}, {"3"});
        auto *viewer = qobject_cast<DocumentWidget *>(object);
        if (viewer)
            viewer->start();
        return viewer;
    }

    static QAction *viewerAction(DocumentWidget *viewer, const char *name)
    {
        // Finds a viewer action by its object name.
        return viewer->action(QLatin1String(name));
    }

private slots:
    // Every slot needs a running client. If starting fails, the reason is printed and the rest of
    // the case does not run.
    void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }

    void viewerPreferencesKept()
    {
        {
            QPointer<MainWindow> window = m_client.services()->createMainWindow();
            FolvaneSettings *settings = m_client.services()->settings();
            std::unique_ptr<DocumentWidget> first(openViewer(window, "portrait"));
            QVERIFY(first);
            QVERIFY(!viewerAction(first.get(), "actionInvert")->isChecked());
            viewerAction(first.get(), "actionInvert")->trigger();
            viewerAction(first.get(), "actionZoomPage")->trigger();
            QVERIFY(settings->colorIsInverted());
            QCOMPARE(settings->pushedScaleButton(), 2);
            // The first viewer is destroyed before the second opens, so the second can only take
            // its state from the settings.
            first.reset();

            std::unique_ptr<DocumentWidget> second(openViewer(window, "landscape"));
            QVERIFY(viewerAction(second.get(), "actionInvert")->isChecked());
            QVERIFY(viewerAction(second.get(), "actionZoomPage")->isChecked());
            second.reset();
            // Everything made from the old services is deleted before restart.
            delete window;
        }
        // A new start: new services over the same settings file.
        m_client.client().restart();
        QPointer<MainWindow> window = m_client.services()->createMainWindow();
        std::unique_ptr<DocumentWidget> third(openViewer(window, "portrait"));
        QVERIFY(viewerAction(third.get(), "actionInvert")->isChecked());
        QVERIFY(viewerAction(third.get(), "actionZoomPage")->isChecked());
        viewerAction(third.get(), "actionInvert")->trigger();
        // The trigger reaches the settings at once, with no save step in between.
        QVERIFY(!m_client.services()->settings()->colorIsInverted());
        third.reset();
        delete window;
    }

    void languageSwitchRelabels()
    {
        QPointer<MainWindow> window = m_client.services()->createMainWindow();
        std::unique_ptr<DocumentWidget> viewer(openViewer(window, "portrait"));
        auto *fileMenu = window->findChild<QMenu *>("menuFile");
        QVERIFY(fileMenu);
        QCOMPARE(fileMenu->title(), QStringLiteral("File"));
        QCOMPARE(viewerAction(viewer.get(), "actionInvert")->toolTip(), QStringLiteral("Invert colors"));

        QTranslator russian;
        QVERIFY(russian.load(QStringLiteral("Folvane_ru"), QStringLiteral(FOLVANE_BINARY_DIR "/bin")));
        QCoreApplication::installTranslator(&russian);
        // The language change reaches the windows as a posted event.
        QTRY_COMPARE(fileMenu->title(), QStringLiteral("Файл"));
        // Once the menu title has changed, the settings action is expected to be re-labelled too,
        // so there is no wait here.
        QCOMPARE(window->action("actionSettings")->text(), QStringLiteral("Настройки"));
        QTRY_COMPARE(viewerAction(viewer.get(), "actionInvert")->toolTip(),
                     QStringLiteral("Инвертировать цвета"));

        // The translator lives on the stack, so it is removed before the function returns, and the
        // English texts must come back.
        QCoreApplication::removeTranslator(&russian);
        QTRY_COMPARE(fileMenu->title(), QStringLiteral("File"));
        QTRY_COMPARE(viewerAction(viewer.get(), "actionInvert")->toolTip(), QStringLiteral("Invert colors"));
        delete window;
    }

    void clearingPrivateDataForgetsPagesRead_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("cleared") << true;
        QTest::newRow("cancelled") << false;
    }

    void clearingPrivateDataForgetsPagesRead()
    {
        QFETCH(bool, accepted);
        ReadingPositions *positions = m_client.services()->readingPositions();
        const QUrl document = m_client.store()->documentUrl("long");
        positions->remember(document, 7);
        QVERIFY(positions->save());
        QPointer<MainWindow> window = m_client.services()->createMainWindow();
        // The runner takes the place of showing each dialog the window runs, and returns the
        // dialog's result code as QDialog::exec would.
        window->setDialogRunner([accepted](QDialog &dialog) {
            // The cookies and the cache of the other tests stay; the pages read go all the same.
            if (auto *clear = qobject_cast<ClearLocalData *>(&dialog)) {
                clear->cookiesCheckBox()->setChecked(false);
                clear->cacheCheckBox()->setChecked(false);
            }
            if (accepted)
                dialog.accept();
            else
                dialog.reject();
            return int(dialog.result());
        });
        window->action("actionClearSavedData")->trigger();
        const int expected = accepted ? 0 : 7;
        QCOMPARE(positions->page(document), expected);
        // The file says the same to the next start.
        const QString file = m_client.services()->settings()->settingsDirectory() + QLatin1Char('/') +
                             ReadingPositions::defaultFileName();
        // A fresh ReadingPositions reads the file again, so the check does not rest on the live
        // object's memory.
        QCOMPARE(ReadingPositions(file).page(document), expected);
        delete window;
    }

    void windowEntriesOpenTheServices()
    {
        QPointer<MainWindow> window = m_client.services()->createMainWindow();
        QStringList seen;
        window->setDialogRunner([&seen](QDialog &dialog) {
            seen << dialog.objectName();
            if (auto *clear = qobject_cast<ClearLocalData *>(&dialog)) {
                clear->cacheCheckBox()->setChecked(false);
                clear->reject();
            }
            return int(dialog.result());
        });
        window->action("actionClearSavedData")->trigger();
        QCOMPARE(seen, QStringList{"ClearLocalData"});

        // The menu's update check always reports; the emulator serves the current version. (The
        // window's own silent check after the first page may run too; it shows nothing.)
        StoreFault manifest = StoreFault::status("/win/manifest.ini", 200);
        // The content type and body replace the emulator's usual answer for this path with an
        // INI-style manifest that has a LatestVersion section.
        manifest.contentType = "text/plain";
        manifest.body = "[LatestVersion]\nVersion=2.4.4\nUrl=https://localhost/downloads/x\n";
        QVERIFY(m_client.store()->addFault(manifest));
        // The window is pointed at the emulator's manifest before the check, as an absolute path
        // resolved against the store base.
        window->setUpdateManifestUrl(m_client.store()->baseUrl().resolved(QUrl("/win/manifest.ini")));
        window->action("actionCheckUpdate")->trigger();
        // Returns the first visible updater, or null. QTRY calls it again until one shows or 15
        // seconds pass.
        const auto shownUpdater = [&window]() -> UpdaterWidget * {
            for (UpdaterWidget *updater : window->findChildren<UpdaterWidget *>()) {
                if (updater->isVisible())
                    return updater;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownUpdater(), 15000);
        QCOMPARE(shownUpdater()->text(), QStringLiteral("You are already have the latest version"));
        // Faults are cleared so that later tests get the emulator's normal answers.
        QVERIFY(m_client.store()->clearFaults());
        delete window;
    }

    // The internal pages embed the real widgets; the about box's licence link shows one licence tab.
    void internalPagesEmbedTheWidgets()
    {
        MainWindow *window = m_client.open({}, QSize(1000, 800));
        // A null window means opening failed, and errorString says why.
        QVERIFY2(window, qPrintable(m_client.errorString()));

        window->action("actionSettings")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<SettingsDialog *>(), 15000);
        QTRY_VERIFY(window->findChild<SettingsDialog *>()->isVisible());
        // The directory is created first, because saving an image into a missing directory fails.
        // The save results are not checked.
        QDir().mkpath("/tmp/folvane-screenshots");
        window->grab().save("/tmp/folvane-screenshots/settings-page.png");
        {
            // The page is written again in the new language, with a new form in it.
            QPointer<SettingsDialog> english = window->findChild<SettingsDialog *>();
            QTranslator russian;
            QVERIFY(russian.load(QStringLiteral("Folvane_ru"), QStringLiteral(FOLVANE_BINARY_DIR "/bin")));
            QCoreApplication::installTranslator(&russian);
            const auto russianForm = [&]() -> SettingsDialog * {
                for (SettingsDialog *form : window->findChildren<SettingsDialog *>()) {
                    if (form != english && form->isVisible())
                        return form;
                }
                return nullptr;
            };
            QTRY_VERIFY_WITH_TIMEOUT(russianForm(), 15000);
            QCOMPARE(russianForm()->saveButton()->text(), QStringLiteral("Сохранить"));
            QTRY_COMPARE(window->tabWidget()->tabText(window->tabWidget()->currentIndex()),
                         QStringLiteral("Настройки"));
            auto *host = russianForm()->findChild<QLabel *>("proxyHost");
            // Waits until the proxyHost label is at least as wide as its size hint, so the longer
            // Russian text is not cut.
            QTRY_VERIFY(host && host->width() >= host->sizeHint().width());
            window->grab().save("/tmp/folvane-screenshots/settings-page-ru.png");
            QCoreApplication::removeTranslator(&russian);
            // Removing the translator must bring the tab title back to English.
            QTRY_COMPARE(window->tabWidget()->tabText(window->tabWidget()->currentIndex()),
                         QStringLiteral("Settings"));
        }

        window->action("actionAbout")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<AboutDialog *>(), 15000);
        AboutDialog *about = window->findChild<AboutDialog *>();
        QCOMPARE(about->versionLabel()->text(),
                 QStringLiteral("Version ") + QCoreApplication::applicationVersion());
        QTRY_VERIFY(about->isVisible());
        window->grab().save("/tmp/folvane-screenshots/about-page.png");
        // The first activation of the licence link adds one tab and makes it current. After
        // switching to tab 0, a second activation must not add another tab but return to the same
        // licence tab.
        const int tabs = window->tabWidget()->count();
        emit about->licenseLabel()->linkActivated(QStringLiteral("%1"));
        QCOMPARE(window->tabWidget()->count(), tabs + 1);
        const int licence = window->tabWidget()->currentIndex();
        window->tabWidget()->setCurrentIndex(0);
        emit about->licenseLabel()->linkActivated(QStringLiteral("%1"));
        QCOMPARE(window->tabWidget()->count(), tabs + 1);
        QCOMPARE(window->tabWidget()->currentIndex(), licence);
        delete window;
    }

    void addressShowsOtherPorts_data()
    {
        // A port is hidden only when it is the scheme's default, 443 for https and 80 for http.
        // https on 80 and other ports stay, and a URL without a port comes back unchanged with its
        // query.
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("https 8443") << QUrl("https://localhost:8443/read/x")
                                    << "https://localhost:8443/read/x";
        QTest::newRow("https 443") << QUrl("https://store.example:443/a") << "https://store.example/a";
        QTest::newRow("http 80") << QUrl("http://store.example:80/") << "http://store.example/";
        QTest::newRow("http 8080") << QUrl("http://127.0.0.1:8080/help/") << "http://127.0.0.1:8080/help/";
        QTest::newRow("https on 80") << QUrl("https://h:80/") << "https://h:80/";
        QTest::newRow("no port") << QUrl("https://h/p?q=1") << "https://h/p?q=1";
    }

    void addressShowsOtherPorts()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, shown);
        QCOMPARE(BrowserWidget::addressText(url), shown);
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestSettingsIntegration)
#include "tst_settingsintegration.moc"
