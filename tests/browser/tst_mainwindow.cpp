// The main window against the store emulator: start tabs, single-tab pages, the title, the menus and
// status bar that follow the current tab, full screen and the persistence of the window layout.
#include "app/folvaneapplication.h"
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "support/testclient.h"
#include "support/testmain.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebView>

// Records every URL that QDesktopServices passes to it, in call order. The slot is registered by
// its name "open" through setUrlHandler, so a test can check what the client asked the system to
// open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase. Every test builds its windows through this client's services
    // and its store emulator, so one test's saved window layout carries over to the next window
    // that is created.
    TestClient m_client;

    // Returns a QPointer so that closeWindow and the tests can see the window being deleted. Tabs
    // are not there yet on return: the start tabs open later from the event loop, which is why
    // callers poll the tab count.
    QPointer<MainWindow> newWindow(const UrlArray &startUrls = {})
    {
        MainWindow *window = m_client.services()->createMainWindow(startUrls);
        window->show();
        return window;
    }

    // Waits until the QPointer goes null, which means the window has really been deleted after
    // close. A null pointer returns at once. layoutSurvivesARestart relies on this: the layout a
    // closed window leaves behind is what the next newWindow restores.
    static void closeWindow(QPointer<MainWindow> &window)
    {
        if (!window)
            return;
        window->close();
        QTRY_VERIFY(!window);
    }

    // qobject_cast gives null when the widget at i is not a BrowserWidget.
    static BrowserWidget *tab(MainWindow *window, int i)
    {
        return qobject_cast<BrowserWidget *>(window->tabWidget()->widget(i));
    }

    // The spy exists only from this call on, so a loadFinished that fired earlier is missed. The
    // call then waits the full 20 s and returns false, which is why startWithoutUrlsOpensTheStore
    // checks the page title instead.
    static bool waitLoaded(BrowserWidget *browser)
    {
        QSignalSpy finished(browser->webView(), &QWebView::loadFinished);
        return finished.wait(20000);
    }

    // Separators appear as "|" so that a comparison also checks grouping, for example
    // {"actionRefresh", ..., "|", "actionFullScreen"}. Names follow the order of
    // widget->actions().
    static QStringList actionNames(QWidget *widget)
    {
        QStringList names;
        for (QAction *action : widget->actions())
            names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        return names;
    }

    // Resolves a path against the emulator's base URL and keeps any query, so "/cart?x=1&y=2"
    // stays a full address with its two query items.
    QUrl storeUrl(const QString &path) const { return m_client.store()->baseUrl().resolved(QUrl(path)); }

private slots:
    void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }

    void startWithoutUrlsOpensTheStore()
    {
        QPointer<MainWindow> window = newWindow();
        QCOMPARE(window->tabWidget()->count(), 0); // opened from the event loop, not the constructor
        QTRY_COMPARE(window->tabWidget()->count(), 1);
        // The tab may have loaded the store's page already while the count was polled, so the page's
        // title, not a later loadFinished, shows that it arrived.
        QTRY_VERIFY_WITH_TIMEOUT(tab(window, 0)->webView()->title().endsWith(QStringLiteral("Folvane store")),
                                 20000);
        QCOMPARE(tab(window, 0)->url(), m_client.store()->baseUrl());
        // With a single tab its close button is off; startUrlsFromAListFile shows it on with two
        // tabs.
        QVERIFY(!window->tabWidget()->tabsClosable());
        // The start page is opened once, by one call that has run: no second tab can follow.
        QCOMPARE(window->tabWidget()->count(), 1);
        closeWindow(window);
    }

    // The list file has three lines: two store pages with an ftp address between them.
    void startUrlsFromAListFile()
    {
        QTemporaryFile list;
        QVERIFY(list.open());
        list.write(storeUrl(QStringLiteral("/cart")).toEncoded() + "\n" +
                   QByteArray("ftp://127.0.0.1/file.pdf\n") +
                   storeUrl(QStringLiteral("/favorites")).toEncoded() + "\n");
        list.close();
        // The reader keeps the ftp line, so all 3 lines come back. The window drops it when it
        // opens tabs.
        const UrlArray urls = FolvaneApplication::readUrlListFile(list.fileName());
        QCOMPARE(urls.size(), 3);

        QPointer<MainWindow> window = newWindow(urls);
        // All start tabs open in one call, so two tabs are all of them (the ftp address is left out).
        QTRY_COMPARE(window->tabWidget()->count(), 2);
        QTRY_COMPARE(tab(window, 0)->url(), storeUrl(QStringLiteral("/cart")));
        QTRY_COMPARE(tab(window, 1)->url(), storeUrl(QStringLiteral("/favorites")));
        QVERIFY(window->tabWidget()->tabsClosable());
        closeWindow(window);
    }

    // Cart and About are single-tab pages: a second trigger switches to the existing tab instead
    // of adding one. The counts are compared right after trigger, so adding a tab happens within
    // the trigger call itself.
    void singleTabPagesAreReused()
    {
        QPointer<MainWindow> window = newWindow();
        QTRY_COMPARE(window->tabWidget()->count(), 1);
        window->action(QStringLiteral("actionViewCart"))->trigger();
        QCOMPARE(window->tabWidget()->count(), 2);
        QVERIFY(waitLoaded(tab(window, 1)));
        window->tabWidget()->setCurrentIndex(0);

        window->action(QStringLiteral("actionViewCart"))->trigger();
        QCOMPARE(window->tabWidget()->count(), 2);
        QCOMPARE(window->tabWidget()->currentIndex(), 1);

        window->action(QStringLiteral("actionAbout"))->trigger();
        QCOMPARE(window->tabWidget()->count(), 3);
        QTRY_COMPARE(tab(window, 2)->url(), QUrl(QStringLiteral("folvane://localhost/about")));
        window->action(QStringLiteral("actionAbout"))->trigger();
        QCOMPARE(window->tabWidget()->count(), 3);
        closeWindow(window);
    }

    // Each row pairs the new page title and the current window title with the expected result. The
    // row "after a title with hyphens" turns "A - B-C - Folvane" into "Cart - Folvane", so
    // everything before the application suffix is replaced, not just the text up to the first " -
    // ". "%1 %2" stays literal and is never filled in as arguments.
    void composeWindowTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first page") << "News"
                                    << "Folvane"
                                    << "News - Folvane";
        QTest::newRow("next page") << "Cart"
                                   << "News - Folvane"
                                   << "Cart - Folvane";
        QTest::newRow("title with hyphens") << "A - B-C"
                                            << "News - Folvane"
                                            << "A - B-C - Folvane";
        QTest::newRow("after a title with hyphens") << "Cart"
                                                    << "A - B-C - Folvane"
                                                    << "Cart - Folvane";
        QTest::newRow("placeholders in the title") << "%1 %2"
                                                   << "Folvane"
                                                   << "%1 %2 - Folvane";
    }
    void composeWindowTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        QCOMPARE(MainWindow::composeWindowTitle(title, current), expected);
    }

    // The store names its pages "<page> - Folvane store". The window appends " - Folvane" to that,
    // while the tab text is the page title alone.
    void titleFollowsThePages()
    {
        QPointer<MainWindow> window = newWindow({storeUrl(QStringLiteral("/support"))});
        QTRY_COMPARE(window->tabWidget()->count(), 1);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Support - Folvane store - Folvane"));
        tab(window, 0)->setUrl(storeUrl(QStringLiteral("/cart")));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Shopping cart - Folvane store - Folvane"));
        QCOMPARE(window->tabWidget()->tabText(0), QStringLiteral("Shopping cart - Folvane store"));
        closeWindow(window);
    }

    // The window shows the current tab's own status bar and hands it back to the tab when another
    // tab becomes current.
    void menusAndStatusBarFollowTheTab()
    {
        QPointer<MainWindow> window =
            newWindow({storeUrl(QStringLiteral("/cart")), storeUrl(QStringLiteral("/support"))});
        QTRY_COMPARE(window->tabWidget()->count(), 2);
        QPointer<BrowserWidget> first = tab(window, 0);
        QPointer<BrowserWidget> second = tab(window, 1);
        QCOMPARE(window->statusBar(), second->statusBar());

        window->tabWidget()->setCurrentIndex(0);
        QCOMPARE(window->statusBar(), first->statusBar());
        window->tabWidget()->setCurrentIndex(1);
        // Runs any pending deleteLater now, so the QPointer check below would catch a status bar
        // that was deleted instead of handed back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first && first->statusBar()); // handed back, not deleted
        QCOMPARE(window->statusBar(), second->statusBar());

        auto *navigation = window->findChild<QMenu *>(QStringLiteral("menuNavigation"));
        auto *view = window->findChild<QMenu *>(QStringLiteral("menuView"));
        auto *toolBar = window->findChild<QToolBar *>(QStringLiteral("toolBarDocument"));
        QCOMPARE(actionNames(navigation), (QStringList{"actionBack", "actionForward"}));
        QCOMPARE(actionNames(view), (QStringList{"actionRefresh", "actionViewOperationsPanel",
                                                 "actionFavorites", "|", "actionFullScreen"}));
        const QStringList tools = actionNames(toolBar);
        // Element 5 sits between the two compared ranges and is not checked here.
        QCOMPARE(tools.mid(0, 5),
                 (QStringList{"actionBack", "actionForward", "actionRefresh", "actionStop", "|"}));
        QCOMPARE(tools.mid(6), (QStringList{"|", "actionFullScreen"}));
        QVERIFY(second->addressField()->isVisibleTo(window));

        // Closing a tab leaves the other working with its own status bar.
        window->tabWidget()->handleRemoveTab(1);
        // The removed tab is deleted asynchronously, so this waits for the QPointer to clear. With
        // one tab left, tabs stop being closable again.
        QTRY_VERIFY(!second);
        QCOMPARE(window->statusBar(), first->statusBar());
        QVERIFY(!window->tabWidget()->tabsClosable());
        closeWindow(window);
    }

    // The report opens the store's /support page in the system browser. Its openedUrl query item
    // holds the current page's full address, including its own query.
    void reportProblemNamesTheOpenPage()
    {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QPointer<MainWindow> window = newWindow({storeUrl(QStringLiteral("/cart?x=1&y=2"))});
        QTRY_COMPARE(window->tabWidget()->count(), 1);
        QTRY_COMPARE(tab(window, 0)->url(), storeUrl(QStringLiteral("/cart?x=1&y=2")));
        window->action(QStringLiteral("actionReportProblem"))->trigger();
        // Unregistered straight after the trigger and before any check, so a failing comparison
        // cannot leave the catcher installed for later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        QCOMPARE(browser.urls.size(), 1);
        const QUrl report = browser.urls.first();
        QCOMPARE(report.adjusted(QUrl::RemoveQuery), storeUrl(QStringLiteral("/support")));
        // The value is read FullyEncoded and then decoded once. This keeps the "&" and "=" of the
        // nested "x=1&y=2" from being taken as separators of the report's own query.
        const QString opened = QUrl::fromPercentEncoding(
            QUrlQuery(report).queryItemValue(QStringLiteral("openedUrl"), QUrl::FullyEncoded).toLatin1());
        QCOMPARE(QUrl(opened), storeUrl(QStringLiteral("/cart?x=1&y=2")));
        QCOMPARE(window->tabWidget()->count(), 1); // not opened in a tab
        closeWindow(window);
    }

    // Escape does nothing outside full screen. In full screen the menu bar and the document
    // toolbar hide and the expander toolbar shows; actionExpandTop brings the document toolbar
    // back. Escape then leaves full screen and restores the menu bar and toolbar.
    void fullScreenAndEscape()
    {
        QPointer<MainWindow> window = newWindow();
        QTRY_COMPARE(window->tabWidget()->count(), 1);
        QAction *fullScreen = window->action(QStringLiteral("actionFullScreen"));
        auto *expander = window->findChild<QToolBar *>(QStringLiteral("toolBarExpander"));
        auto *document = window->findChild<QToolBar *>(QStringLiteral("toolBarDocument"));

        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!fullScreen->isChecked());

        fullScreen->setChecked(true);
        QVERIFY(window->windowState() & Qt::WindowFullScreen);
        QVERIFY(expander->isVisible());
        QVERIFY(!window->menuBar()->isVisible());
        QVERIFY(!document->isVisible()); // opened with the expander
        window->action(QStringLiteral("actionExpandTop"))->setChecked(true);
        QVERIFY(document->isVisible());

        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!fullScreen->isChecked());
        QVERIFY(!(window->windowState() & Qt::WindowFullScreen));
        QVERIFY(!expander->isVisible());
        QVERIFY(window->menuBar()->isVisible());
        QVERIFY(document->isVisible());
        closeWindow(window);
    }

    // The size, the dock area and the panel's visibility outlive a closed window. Each newWindow
    // here reads what the previous close saved through the shared client.
    void layoutSurvivesARestart()
    {
        QPointer<MainWindow> window = newWindow();
        QTRY_COMPARE(window->tabWidget()->count(), 1);
        QCOMPARE(window->dockWidgetArea(window->operationsDock()), Qt::BottomDockWidgetArea);
        QVERIFY(!window->operationsDock()->isVisible());
        window->resize(910, 655);
        window->addDockWidget(Qt::TopDockWidgetArea, window->operationsDock());
        window->action(QStringLiteral("actionViewOperationsPanel"))->trigger();
        QVERIFY(window->operationsDock()->isVisible());
        closeWindow(window);

        window = newWindow();
        QCOMPARE(window->size(), QSize(910, 655));
        QCOMPARE(window->dockWidgetArea(window->operationsDock()), Qt::TopDockWidgetArea);
        QVERIFY(window->operationsDock()->isVisible());
        QVERIFY(window->action(QStringLiteral("actionViewOperationsPanel"))->isChecked());

        // Closing the panel from its title bar unchecks the menu entry and is remembered.
        window->operationsDock()
            ->titleBarWidget()
            ->findChild<QToolButton *>(QStringLiteral("toolButtonClosePanel"))
            ->click();
        // Closing from the title bar button must also uncheck the menu action. Otherwise the saved
        // state and the menu would disagree, which the next window below checks.
        QVERIFY(!window->operationsDock()->isVisible());
        QVERIFY(!window->action(QStringLiteral("actionViewOperationsPanel"))->isChecked());
        closeWindow(window);
        window = newWindow();
        QVERIFY(!window->operationsDock()->isVisible());
        closeWindow(window);
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
