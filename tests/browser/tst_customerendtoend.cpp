// A customer in the client the product's start-up builds, in a real window, against a store on
// ports of its own: the cart from the store page's buttons, reading a long document with a fit mode
// kept from the last session, the update check and the help on that store, and the first window.
#include "app/folvanesettings.h"
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageex.h"
#include "client/clientservices.h"
#include "document/marks/markset.h"
#include "network/networkcookiejarex.h"
#include "settings/updaterwidget.h"
#include "support/clientwindow.h"
#include "support/testmain.h"
#include "viewer/cartcontroller.h"
#include "viewer/documentwidget.h"
#include "viewer/markscontroller.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageloader.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebView>

class TestCustomerEndToEnd : public QObject
{
    Q_OBJECT

private:
    ClientWindow m_client;

    QString pageText(BrowserWidget *tab) const { return tab->page()->mainFrame()->toPlainText(); }

    // Logs the customer in: the store's pages then allow the settings and the cart to follow.
    void logIn(const QString &customer)
    {
        m_client.services()->cookieJar()->setCookiesFromUrl({m_client.store()->login(customer)},
                                                            m_client.store()->baseUrl());
    }

    // Opens the document's reading page and waits for its first page.
    DocumentWidget *openDocument(const QString &id)
    {
        MainWindow *window = m_client.open({m_client.store()->readingPageUrl(id)});
        if (!window)
            return nullptr;
        DocumentWidget *viewer = m_client.waitForViewer(m_client.tab());
        if (!viewer)
            return nullptr;
        QSignalSpy shown(viewer, &DocumentWidget::pageDisplayed);
        if (viewer->navigator()->current() < 1 || !QTest::qWaitFor([&] { return !shown.isEmpty(); }, 30000))
            return nullptr;
        return viewer;
    }

    // Turns page after page with the viewer's "next page" control up to lastPage, each shown.
    static bool readTo(DocumentWidget *viewer, int lastPage)
    {
        QSignalSpy shown(viewer, &DocumentWidget::pageDisplayed);
        for (int page = viewer->navigator()->current() + 1; page <= lastPage; ++page) {
            viewer->action(QStringLiteral("actionMoveNext"))->trigger();
            if (!QTest::qWaitFor([&] { return !shown.isEmpty() && shown.last().first().toInt() == page; },
                                 30000))
                return false;
        }
        PageLoader *loader = viewer->pageDisplay()->loader();
        ThumbnailModel *thumbnails = viewer->thumbnailStrip()->model();
        return QTest::qWaitFor(
            [&] {
                return !loader->reply() && !loader->isPrefetchRunning() &&
                       thumbnails->fetcher()->runningRequests() == 0;
            },
            30000);
    }

    QList<int> displayDownloads(const QString &id, int pages) const
    {
        QList<int> downloads;
        for (int page = 1; page <= pages; ++page)
            downloads << m_client.store()
                             ->requests(QStringLiteral("/documents/%1/page/%2/display").arg(id).arg(page),
                                        "GET")
                             .size();
        return downloads;
    }

private slots:
    void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }
    void init() { QVERIFY(m_client.client().reset()); }
    void cleanup() { QVERIFY(m_client.close()); }

    void cartFromTheStorePage()
    {
        logIn(QStringLiteral("reader"));
        DocumentWidget *viewer = openDocument(QStringLiteral("portrait"));
        QVERIFY(viewer);
        BrowserWidget *tab = m_client.tab();
        // The store allowed the cart to follow the customer; the viewer has read what is in it.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->action(QStringLiteral("actionAddToShoppingCart"))->isEnabled(),
                                 20000);
        ToolbarsManipulator *popup = viewer->toolbars();
        MarkSet *cart = viewer->cartMarks()->marks();

        // Add: the store takes its time, so the working state is there to be seen.
        QVERIFY(m_client.store()->addFault(StoreFault::delay(QStringLiteral("/cart/add"), 1500, 1)));
        QVERIFY(m_client.click(tab, QStringLiteral("button#cartAdd")));
        QTRY_COMPARE(popup->shoppingCartState(), int(ToolbarsManipulator::Adding));
        QVERIFY(popup->popup()->isVisible());
        QCOMPARE(popup->popupText()->text(), QStringLiteral("Adding items to shopping cart..."));
        QTRY_COMPARE_WITH_TIMEOUT(popup->shoppingCartState(), int(ToolbarsManipulator::Added), 20000);
        QVERIFY(popup->popupText()->text().contains(QStringLiteral("Items was added to shopping cart")));
        QVERIFY(cart->isMarked(1) && !cart->isPending(1));
        const QList<StoreRequest> adds = m_client.store()->requests(QStringLiteral("/cart/add"), "POST");
        QCOMPARE(adds.size(), 1);
        QCOMPARE(adds.first().queryItem(QStringLiteral("pageNumbers")), QStringLiteral("1"));

        // "View shopping cart" opens the store's cart page, which lists the page.
        emit popup->popupText()->linkActivated(ToolbarsManipulator::showCartLink());
        QTRY_COMPARE(m_client.window()->tabWidget()->count(), 2);
        BrowserWidget *cartTab = m_client.tab(1);
        QTRY_COMPARE_WITH_TIMEOUT(cartTab->url().path(), QStringLiteral("/cart"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(pageText(cartTab).contains(QStringLiteral(": pages 1")), 20000);

        // Remove, from the reading page's other button.
        m_client.window()->tabWidget()->setCurrentIndex(0);
        QVERIFY(m_client.store()->addFault(StoreFault::delay(QStringLiteral("/cart/item/delete"), 1500, 1)));
        QVERIFY(m_client.click(tab, QStringLiteral("button#cartRemove")));
        QTRY_COMPARE(popup->shoppingCartState(), int(ToolbarsManipulator::Removing));
        QTRY_COMPARE_WITH_TIMEOUT(popup->shoppingCartState(), int(ToolbarsManipulator::Removed), 20000);
        QVERIFY(!cart->isMarked(1));
        cartTab->webView()->reload();
        QTRY_VERIFY_WITH_TIMEOUT(pageText(cartTab).contains(QStringLiteral("Shopping cart")) &&
                                     !pageText(cartTab).contains(QStringLiteral(": pages")),
                                 20000);

        // A store that answers with a redirection has not taken the page: the failure stays shown.
        QVERIFY(m_client.store()->addFault(StoreFault::status(QStringLiteral("/cart/add"), 302)));
        QVERIFY(m_client.click(tab, QStringLiteral("button#cartAdd")));
        QTRY_COMPARE_WITH_TIMEOUT(popup->shoppingCartState(), int(ToolbarsManipulator::Failed), 20000);
        QVERIFY(
            popup->popupText()->text().contains(QStringLiteral("Operations on shopping cart was failed")));
        QVERIFY(popup->popup()->isVisible());
        QVERIFY(!cart->isMarked(1) && !cart->isPending(1));
        // It goes when the reader chooses "Hide message".
        emit popup->popupText()->linkActivated(ToolbarsManipulator::hideLink());
        QVERIFY(!popup->popup()->isVisible());
    }

    void longDocumentWithAFitModeFetchesEachPageOnce()
    {
        // Fit width, as the last session left it: forty pages, ten read, each page's PDF fetched once;
        // the same after a restart of the client.
        m_client.services()->settings()->setPushedScaleButton(1);
        for (int run = 0; run < 2; ++run) {
            if (run == 1) {
                QVERIFY(m_client.close());
                m_client.client().restart();
                QVERIFY(m_client.client().reset());
                QCOMPARE(m_client.services()->settings()->pushedScaleButton(), 1);
            }
            DocumentWidget *viewer = openDocument(QStringLiteral("long"));
            QVERIFY(viewer);
            QVERIFY(viewer->action(QStringLiteral("actionZoomWidth"))->isChecked());
            QVERIFY(readTo(viewer, 10));
            const QList<int> downloads = displayDownloads(QStringLiteral("long"), 10);
            QCOMPARE(downloads, QVector<int>(10, 1).toList());
            // The page read ahead at most once.
            QVERIFY(displayDownloads(QStringLiteral("long"), 11).last() <= 1);
        }
    }

    void updateCheckAndHelpFollowTheStore()
    {
        // The store listens on a port of its own, not the built-in one.
        QVERIFY(m_client.store()->baseUrl().port() != 8443);
        MainWindow *window = m_client.open({m_client.store()->readingPageUrl(QStringLiteral("portrait"))});
        QVERIFY2(window, qPrintable(m_client.errorString()));

        // Asked from the menu, the check reports; the store names the running version.
        window->action(QStringLiteral("actionCheckUpdate"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            window->findChild<UpdaterWidget *>() && window->findChild<UpdaterWidget *>()->isVisible(), 20000);
        UpdaterWidget *updater = window->findChild<UpdaterWidget *>();
        QCOMPARE(updater->text(), QStringLiteral("You are already have the latest version"));
        const QList<StoreRequest> manifests =
            m_client.store()->requests(QStringLiteral("/win/manifest.ini"), "GET");
        QCOMPARE(manifests.size(), 1);
        QVERIFY(manifests.first().https);
        updater->accept();

        // The user manual is the help of the store in effect.
        window->action(QStringLiteral("actionUserManual"))->trigger();
        QTRY_COMPARE(window->tabWidget()->count(), 2);
        BrowserWidget *help = m_client.tab(1);
        QCOMPARE(help->url(), m_client.store()->baseUrl().resolved(QUrl(QStringLiteral("/help/"))));
        QTRY_VERIFY_WITH_TIMEOUT(
            pageText(help).contains(QStringLiteral("Open a document from the catalogue")), 20000);
    }

    void firstWindowTakesMostOfTheScreen()
    {
        // No window was ever saved: the first one takes a good share of the screen, centred.
        {
            std::unique_ptr<QSettings> file = m_client.services()->settings()->openFile();
            file->remove(FolvaneSettings::settingsGroup() + QStringLiteral("/Main window"));
        }
        QPointer<MainWindow> window = m_client.services()->createMainWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect available = window->screen()->availableGeometry();
        const QSize share(available.width() * 4 / 5, available.height() * 4 / 5);
        QCOMPARE(window->size(), share.expandedTo(QSize(800, 600)).boundedTo(available.size()));
        QVERIFY(qAbs(window->geometry().center().x() - available.center().x()) <= 1);
        window->close();
        QTRY_VERIFY(window.isNull());
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestCustomerEndToEnd)
#include "tst_customerendtoend.moc"
