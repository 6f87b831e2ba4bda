// How a tab's page behaves against the store emulator: where navigations go, what failed loads
// show, which pages get the application's plug-ins and the order desk.
#include "browser/browserwidget.h"
#include "browser/webpageex.h"
#include "browser/webpageproxy.h"
#include "browser/webpluginfactoryex.h"
#include "document/marks/markset.h"
#include "operations/orderdesk.h"
#include "operations/taskdialoganswers.h"
#include "settings/aboutdialog.h"
#include "settings/settingsdialog.h"
#include "support/testclient.h"
#include "support/testmain.h"
#include "viewer/cartcontroller.h"
#include "viewer/documentwidget.h"
#include "viewer/navigator.h"
#include "viewer/pagegeometry.h"
#include "viewer/pagewidget.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkCookieJar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebSecurityOrigin>
#include <QWebView>

namespace {

// Text of every message logged while the handler is installed; cleared in init and before the
// unsupported-content check.
QStringList g_messages;
// The handler that was active before initTestCase, kept so recorded messages still reach it and so
// it can be restored.
QtMessageHandler g_previousHandler = nullptr;

// Records the text and then forwards the message unchanged, so normal logging output continues.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_messages << text;
    g_previousHandler(type, context, text);
}

} // namespace

// Takes the URLs the page hands to the desktop.
class DesktopCatcher : public QObject
{
    Q_OBJECT
public:
    // Filled in order by open; the tests compare it with a list of exactly the clicked URL.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler calls this slot by name with the URL, so it has to stay a
    // slot called open that takes a QUrl.
    void open(const QUrl &url) { urls << url; }
};

class TestWebPageEx : public QObject
{
    Q_OBJECT

private:
    // Started once per run in initTestCase and restarted in init, so each test gets a fresh client
    // against the same store emulator.
    TestClient m_client;
    StoreEmulator *m_store = nullptr;
    // Records the captions and suggested paths of the desk's file questions, so tests can check
    // what was asked.
    TaskDialogAnswers *m_answers = nullptr; // owned by the client's desk
    // Recreated for every test and destroyed after the browser, which only holds a raw pointer to
    // it.
    std::unique_ptr<WebPluginFactoryEx> m_factory;
    std::unique_ptr<BrowserWidget> m_browser;

    QWebFrame *frame() const { return m_browser->page()->mainFrame(); }
    QString html() const { return frame()->toHtml(); }
    // The script's result is converted to a string, so type checks compare strings such as
    // "object" or "undefined".
    QString script(const QString &code) const { return frame()->evaluateJavaScript(code).toString(); }

    // Relative paths resolve against the store: "/cart" becomes the store's base URL with path
    // /cart. An absolute URL such as a mailto link comes back unchanged.
    QUrl storeUrl(const QString &path) const { return m_store->baseUrl().resolved(QUrl(path)); }

    // A later request of the page, as a barrier: once the store has seen it, whatever the page was
    // going to ask for before it has been asked for.
    // A page that is being replaced may drop the request; then it is asked again from the new one.
    bool barrier()
    {
        // Static so every barrier path is unique across the run, and a matching request in the
        // store's log can only come from this call.
        static int count = 0;
        // Up to five tries, each waiting four seconds for the store to log the GET.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QString path = QStringLiteral("/barrier/%1").arg(++count);
            script(QStringLiteral("new Image().src = '%1';").arg(storeUrl(path).toString()));
            if (QTest::qWaitFor([this, path] { return !m_store->requests(path, "GET").isEmpty(); }, 4000))
                return true;
        }
        // Callers wrap this in QVERIFY, so a barrier that never arrives fails the test.
        return false;
    }

    bool load(const QUrl &url)
    {
        // The spy exists before setUrl so a load that finishes early is still seen. The result
        // tells only that loading finished within 20 seconds, not that it succeeded.
        QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
        m_browser->setUrl(url);
        return finished.wait(20000);
    }

    bool showHtml(const QString &body, const QUrl &baseUrl)
    {
        QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
        frame()->setHtml(body, baseUrl);
        // setHtml may finish loading before it returns, so a signal already recorded counts before
        // any waiting.
        return !finished.isEmpty() || finished.wait(10000);
    }

    void clickElement(const QString &selector)
    {
        // Waits until the element has been laid out and has a non-empty box, reporting the
        // selector on failure.
        QTRY_VERIFY2(!frame()->findFirstElement(selector).geometry().isEmpty(), qPrintable(selector));
        QWebElement element = frame()->findFirstElement(selector);
        element.evaluateJavaScript(QStringLiteral("this.scrollIntoView()"));
        // Element geometry is in document coordinates; subtracting the scroll position gives the
        // point in the view, where a real mouse click makes the page's own link handling run.
        const QPoint point = element.geometry().center() - frame()->scrollPosition();
        QTest::mouseClick(m_browser->webView(), Qt::LeftButton, Qt::NoModifier, point);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
        m_store = m_client.store();
        // Installed only after the client has started; its previous handler is restored in
        // cleanupTestCase.
        g_previousHandler = qInstallMessageHandler(recordMessage);
    }

    void init()
    {
        // A fresh client per test, whose desk asks the test.
        m_client.restart();
        ClientServices *services = m_client.services();
        m_answers = m_client.taskAnswers();
        // As the main window wires its tabs.
        m_factory = std::make_unique<WebPluginFactoryEx>(services->viewerServices());
        m_factory->setCloudSettings(services->cloudSettings());
        m_browser = std::make_unique<BrowserWidget>(services->network());
        m_browser->setOrderDesk(services->desk());
        m_browser->setPluginFactory(m_factory.get());
        m_browser->resize(1000, 700);
        m_browser->show();
        // Faults added by the previous test are removed so each test sets up its own store
        // answers.
        QVERIFY(m_store->clearFaults());
        // Clears messages from the restart and setup, so only this test's messages are kept.
        g_messages.clear();
    }

    void cleanup()
    {
        // The browser goes first because it holds a pointer to the factory.
        m_browser.reset();
        m_factory.reset();
    }

    void cleanupTestCase()
    {
        // The handler is restored before the client stops.
        qInstallMessageHandler(g_previousHandler);
        m_client.stop();
    }

    void linkDecisions_data()
    {
        // goesTo names the outcome of the click: the desktop URL handler, a new-tab request, or
        // the connection settings request.
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("goesTo");
        QTest::newRow("mail") << QStringLiteral("mailto:customer@example.org") << QString()
                              << QStringLiteral("desktop");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/file") << QString()
                             << QStringLiteral("desktop");
        QTest::newRow("new window") << QStringLiteral("/cart") << QStringLiteral("_blank")
                                    << QStringLiteral("tab");
        QTest::newRow("connection settings")
            << QStringLiteral("folvane://localhost/proxy") << QString() << QStringLiteral("settings");
    }
    // Loads a store page, replaces its body with a single link and clicks it, then checks that
    // only the expected outcome happened and the page stayed where it was.
    void linkDecisions()
    {
        QFETCH(QString, href);
        QFETCH(QString, target);
        QFETCH(QString, goesTo);
        DesktopCatcher desktop;
        // Both handlers point at a local object, which is why they are unset again at the end of
        // the test.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &desktop, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &desktop, "open");
        QSignalSpy newTab(m_browser.get(), &BrowserWidget::linkClickedInNewTab);
        QSignalSpy settings(m_browser.get(), &BrowserWidget::openProxySettingsDialog);

        QVERIFY(load(storeUrl(QStringLiteral("/support"))));
        const QUrl before = m_browser->url();
        script(QStringLiteral("document.body.innerHTML = '<a id=\"link\" href=\"%1\" target=\"%2\" "
                              "style=\"font-size:40px\">follow</a>';")
                   .arg(href, target));
        clickElement(QStringLiteral("#link"));

        // For "/cart" this is the store URL with that path; the new tab is expected to get this
        // absolute URL.
        const QUrl expected = storeUrl(href);
        if (goesTo == QLatin1String("desktop"))
            QTRY_COMPARE(desktop.urls, QList<QUrl>{QUrl(href)});
        else if (goesTo == QLatin1String("tab"))
            QTRY_COMPARE(newTab.count(), 1);
        else
            QTRY_COMPARE(settings.count(), 1);
        if (goesTo == QLatin1String("tab"))
            QCOMPARE(newTab.first().first().toUrl(), expected);
        // Once the barrier request has reached the store, any navigation the click might have
        // started would already have been requested.
        QVERIFY(barrier()); // nothing else may follow: the page stays where it was
        // Only the "/cart" row is relative; the store must not have seen that GET, because opening
        // it is left to whoever receives the new-tab signal.
        if (QUrl(href).isRelative())
            QVERIFY(m_store->requests(href, "GET").isEmpty()); // the new tab is somebody else's
        QCOMPARE(m_browser->url(), before);
        QCOMPARE(frame()->findFirstElement(QStringLiteral("#link")).isNull(), false);
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("ftp"));
    }

    void reloadingAPostAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("posts");
        QTest::newRow("no keeps the page") << int(QMessageBox::No) << 1;
        QTest::newRow("yes sends again") << int(QMessageBox::Yes) << 2;
    }
    // Submits the login form once, then reloads. The expected question about resending POST data
    // is answered with the row's button: No keeps one POST, Yes sends a second.
    void reloadingAPostAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, posts);
        // Makes a POST to /login answer with a titled page, so the test can tell when the
        // submission has been shown.
        StoreFault answerPage = StoreFault::status(QStringLiteral("/login"), 200);
        answerPage.method = "POST";
        answerPage.contentType = "text/html";
        answerPage.body = "<html><head><title>Posted</title></head><body><p>Thanks</p></body></html>";
        QVERIFY(m_store->addFault(answerPage));
        // Clears the log so the POST counts below start from zero.
        QVERIFY(m_store->clearRequestLog());
        QVERIFY(load(storeUrl(QStringLiteral("/login"))));
        QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
        script(
            QStringLiteral("document.getElementById('user').value = 'reader'; document.forms[0].submit();"));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->webView()->title(), QStringLiteral("Posted"), 20000);
        QCOMPARE(m_store->requests(QStringLiteral("/login"), "POST").size(), 1);

        QString question;
        // Queued before refresh so it can find and answer the modal box that refresh is expected
        // to open; it stores the box's title for the check below.
        QTimer::singleShot(0, this, [&question, answer]() {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            question = box->windowTitle();
            // The answer column holds the StandardButton as an int, cast back here to choose the
            // button.
            box->button(QMessageBox::StandardButton(answer))->click();
        });
        m_browser->refresh();
        QTRY_COMPARE(question, QStringLiteral("Resending POST request"));
        QTRY_COMPARE_WITH_TIMEOUT(m_store->requests(QStringLiteral("/login"), "POST").size(), posts, 10000);
        // The count is checked again after the barrier, so a late extra POST would also be caught.
        QVERIFY(barrier());
        QCOMPARE(m_store->requests(QStringLiteral("/login"), "POST").size(), posts);
        QCOMPARE(m_browser->webView()->title(), QStringLiteral("Posted"));
    }

    void failedLoads_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        const QString errorHeading = QStringLiteral("Error loading page");
        // No fault is added, and the absolute URL passes through storeUrl unchanged; the page must
        // show the network hints and no HTTP status line.
        QTest::newRow("nobody listens")
            << QStringLiteral("https://127.0.0.1:%1/catalogue").arg(ClientTest::closedPort()) << QString()
            << 0 << QByteArray() << QByteArray()
            << QStringList{errorHeading, QStringLiteral("Try checking the network connection."),
                           QStringLiteral("make sure that the application is permitted"),
                           QStringLiteral("connection settings")}
            << QStringList{QStringLiteral("Http status code")};
        // A server error that brings its own page shows that page instead of the built-in error
        // page.
        QTest::newRow("server error with its page")
            << QStringLiteral("/broken") << QStringLiteral("/broken") << 500 << QByteArray("text/html")
            << QByteArray("<html><body><h1>Store is down</h1></body></html>")
            << QStringList{QStringLiteral("Store is down")} << QStringList{errorHeading};
        // Without a content type, a 404 body that holds HTML is still shown as the page.
        QTest::newRow("not found without type, html body")
            << QStringLiteral("/gone") << QStringLiteral("/gone") << 404 << QByteArray()
            << QByteArray("<p>This document was withdrawn</p>")
            << QStringList{QStringLiteral("This document was withdrawn")} << QStringList{errorHeading};
        // With neither a type nor a body, the built-in page appears with the status code but
        // without the firewall hint.
        QTest::newRow("not found without type or body")
            << QStringLiteral("/gone") << QStringLiteral("/gone") << 404 << QByteArray() << QByteArray()
            << QStringList{errorHeading, QStringLiteral("Http status code: 404")}
            << QStringList{QStringLiteral("firewall")};
    }
    // Waits up to 20 seconds for each expected text; the texts that must be absent are checked
    // once, after the expected ones have appeared.
    void failedLoads()
    {
        QFETCH(QString, url);
        QFETCH(QString, faultPath);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        // An empty fault path means the row needs no store fault.
        if (!faultPath.isEmpty()) {
            StoreFault fault = StoreFault::status(faultPath, status);
            fault.contentType = contentType;
            fault.body = body;
            QVERIFY(m_store->addFault(fault));
        }
        m_browser->setUrl(storeUrl(url));
        for (const QString &text : shown)
            QTRY_VERIFY2_WITH_TIMEOUT(html().contains(text), qPrintable(text), 20000);
        for (const QString &text : notShown)
            QVERIFY2(!html().contains(text), qPrintable(text));
    }

    // Internal URLs host dialogs inside the web view: the about page sets the title and keeps the
    // URL, the settings page embeds the settings dialog, and an unknown page stays empty without
    // the error page.
    void internalPages()
    {
        m_browser->setUrl(QUrl(QStringLiteral("folvane://localhost/about")));
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->webView()->findChild<AboutDialog *>(), 10000);
        QCOMPARE(m_browser->webView()->title(), QStringLiteral("About"));
        QCOMPARE(m_browser->url(), QUrl(QStringLiteral("folvane://localhost/about")));

        m_browser->setUrl(QUrl(QStringLiteral("folvane://localhost/settings")));
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->webView()->findChild<SettingsDialog *>(), 10000);

        m_browser->setUrl(QUrl(QStringLiteral("folvane://localhost/nothing")));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->url(), QUrl(QStringLiteral("folvane://localhost/nothing")),
                                  10000);
        QTRY_VERIFY(frame()->findFirstElement(QStringLiteral("body")).toPlainText().isEmpty());
        QVERIFY(!html().contains(QStringLiteral("Error loading page")));
    }

    void internalPluginsOnlyOnInternalPages()
    {
        // A store page cannot open the settings widget by naming its type.
        QVERIFY(load(storeUrl(QStringLiteral("/support"))));
        // A document object in the same page is the barrier: once it is there, the engine has asked
        // for both plug-ins.
        script(QStringLiteral("document.body.innerHTML = '<object type=\"application/x-folvane-settings\" "
                              "width=\"300\" height=\"200\"></object><object "
                              "type=\"application/x-folvane-document\" data=\"%1\" width=\"300\" "
                              "height=\"200\"></object>';")
                   .arg(m_store->documentUrl(QStringLiteral("portrait")).toString()));
        QTRY_VERIFY(m_browser->webView()->findChild<DocumentWidget *>());
        // The settings object was in the page together with the document object, so its absence
        // shows it was refused, not just slow.
        QVERIFY(!m_browser->webView()->findChild<SettingsDialog *>());
    }

    // A store reading page gets a viewer for its document, which is expected to have three pages;
    // the viewer's signals reach the tab.
    void documentObjectOnlyOnStorePages()
    {
        QVERIFY(load(m_store->readingPageUrl(QStringLiteral("portrait"))));
        QTRY_VERIFY(m_browser->webView()->findChild<DocumentWidget *>());
        DocumentWidget *viewer = m_browser->webView()->findChild<DocumentWidget *>();
        QCOMPARE(viewer->url(), m_store->documentUrl(QStringLiteral("portrait")));
        QCOMPARE(viewer->geometry()->pagesCount(), 3);
        // The viewer's announcements reach its tab: a status text, and an ended session reloads
        // the page.
        emit viewer->statusMessage(QStringLiteral("Reading"));
        QCOMPARE(m_browser->statusLabel()->text(), QStringLiteral("Reading"));
        // The spy is created before the signal, so a reload that finishes quickly is still seen.
        QSignalSpy reloaded(m_browser->webView(), &QWebView::loadFinished);
        emit viewer->sessionRefreshNeeded();
        QVERIFY(reloaded.wait(20000));
        QTRY_VERIFY(m_browser->webView()->findChild<DocumentWidget *>());

        // The same reading page over plain http from another host name gets no viewer.
        QVERIFY(load(m_store->httpBaseUrl().resolved(QUrl(QStringLiteral("/read/portrait")))));
        // The barrier gives any plug-in request time to happen before the absence of a viewer is
        // checked.
        QVERIFY(barrier());
        QVERIFY(!m_browser->webView()->findChild<DocumentWidget *>());
    }

    void pluginsJudgedByTheirFrame()
    {
        // The store's page of single pages gets a page widget per object.
        QVERIFY(load(m_store->pagesPageUrl(QStringLiteral("portrait"))));
        // The engine creates page widgets as it lays out the objects, so the count is polled until
        // it reaches three.
        QTRY_COMPARE(m_browser->webView()->findChildren<PageWidget *>().size(), 3);

        // A frame of another host inside a store page gets neither a document nor a page; the
        // document object of the store frame, added last, is the barrier.
        QVERIFY(load(storeUrl(QStringLiteral("/support"))));
        script(QStringLiteral("var f = document.createElement('iframe'); document.body.appendChild(f);"));
        QTRY_COMPARE(frame()->childFrames().size(), 1);
        const QString document = m_store->documentUrl(QStringLiteral("landscape")).toString();
        frame()->childFrames().first()->setHtml(
            QStringLiteral("<object type=\"application/x-folvane-document\" data=\"%1\" width=\"300\" "
                           "height=\"200\"></object><object type=\"application/x-folvane-page\" "
                           "data=\"%1/page/1/display\" width=\"100\" height=\"100\"></object>")
                .arg(document),
            QUrl(QStringLiteral("https://127.0.0.2/")));
        // Waiting for the child's new origin makes sure the foreign objects are in place before
        // the store frame adds its own.
        QTRY_COMPARE(frame()->childFrames().first()->securityOrigin().host(), QStringLiteral("127.0.0.2"));
        script(
            QStringLiteral("var o = document.createElement('object'); o.type = "
                           "'application/x-folvane-document'; o.data = '%1'; o.width = 300; o.height = 200; "
                           "document.body.appendChild(o);")
                .arg(m_store->documentUrl(QStringLiteral("portrait")).toString()));
        QTRY_VERIFY(m_browser->webView()->findChild<DocumentWidget *>());
        const QList<DocumentWidget *> viewers = m_browser->webView()->findChildren<DocumentWidget *>();
        // Exactly one viewer, and it shows the store frame's document, so both objects in the
        // foreign frame were refused.
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.first()->url(), m_store->documentUrl(QStringLiteral("portrait")));
        QVERIFY(m_browser->webView()->findChildren<PageWidget *>().isEmpty());
    }

    void pageScriptCallsTheViewersCartSlot()
    {
        // Logs in through a store cookie so the cart requests below are made as that user;
        // setCookiesFromUrl returns true only if the cookie was accepted.
        QVERIFY(m_client.manager()->cookieJar()->setCookiesFromUrl({m_store->login(QStringLiteral("reader"))},
                                                                   m_store->baseUrl()));
        QVERIFY(load(m_store->readingPageUrl(QStringLiteral("landscape"))));
        QTRY_VERIFY(m_browser->webView()->findChild<DocumentWidget *>());
        DocumentWidget *viewer = m_browser->webView()->findChild<DocumentWidget *>();
        // The page can only call the viewer's cart slot if it is exposed as a function on the
        // object element.
        QCOMPARE(
            script(QStringLiteral("typeof document.getElementById('document').addToShoppingCartCurrentPage")),
            QStringLiteral("function"));
        // The sync event is expected to make the viewer fetch the cart list once and then enable
        // its add-to-cart action.
        viewer->applyGlobalSyncEvent(true);
        QTRY_COMPARE(m_store->requests(QStringLiteral("/cart/list"), "GET").size(), 1);
        QTRY_VERIFY(viewer->action(QStringLiteral("actionAddToShoppingCart"))->isEnabled());

        // The page's own button asks the viewer to put the page in view into the cart.
        clickElement(QStringLiteral("button#cartAdd"));
        QTRY_COMPARE(m_store->requests(QStringLiteral("/cart/add"), "POST").size(), 1);
        // The first page is in view, so the request should carry "1" as its page numbers.
        QCOMPARE(m_store->requests(QStringLiteral("/cart/add"), "POST")
                     .first()
                     .queryItem(QStringLiteral("pageNumbers")),
                 QStringLiteral("1"));
        // Once the store has answered, the page's other button takes it out again.
        MarkSet *cart = viewer->cartMarks()->marks();
        // Removing while the add is still pending would race the store's answer, hence the wait
        // for a settled mark.
        QTRY_VERIFY(cart->isMarked(1) && !cart->isPending(1));
        clickElement(QStringLiteral("button#cartRemove"));
        QTRY_COMPARE(m_store->requests(QStringLiteral("/cart/item/delete"), "POST").size(), 1);
        QTRY_VERIFY(!cart->isMarked(1) && !cart->isPending(1));
    }

    // The object carries two pageNumber parameters, 2 and 3; the viewer is expected to open on the
    // first one.
    void documentObjectParameters()
    {
        const QString page =
            QStringLiteral("<html><body><object type=\"application/x-folvane-document\" data=\"%1\" "
                           "width=\"600\" height=\"400\"><param name=\"pageNumber\" value=\"2\">"
                           "<param name=\"pageNumber\" value=\"3\"></object></body></html>")
                .arg(m_store->documentUrl(QStringLiteral("portrait")).toString());
        QVERIFY(load(storeUrl(QStringLiteral("/support"))));
        // The HTML gets the store's support page as base URL, so the object is treated as part of
        // a store page.
        QVERIFY(showHtml(page, storeUrl(QStringLiteral("/support"))));
        QTRY_VERIFY(m_browser->webView()->findChild<DocumentWidget *>());
        DocumentWidget *viewer = m_browser->webView()->findChild<DocumentWidget *>();
        QCOMPARE(viewer->navigator()->current(), 2);
    }

    // The order desk object is exposed to store frames only: the main reading page, an iframe
    // added later even after it navigates, but not a frame showing another host's document or the
    // plain http page.
    void orderDeskOnlyForStoreFrames()
    {
        QVERIFY(load(m_store->readingPageUrl(QStringLiteral("portrait"))));
        QCOMPARE(script(QStringLiteral("typeof FolvaneOrderDesk")), QStringLiteral("object"));
        // A download request through the page object reaches the desk, which asks for a file name.
        script(QStringLiteral("FolvaneOrderDesk.download({url: '%1'})")
                   .arg(m_store->documentUrl(QStringLiteral("portrait")).toString()));
        QTRY_COMPARE(m_answers->fileCaptions, QStringList{QStringLiteral("Enter filename to save")});

        // A frame added after loading sees it too, and keeps it after it navigates.
        script(QStringLiteral("var f = document.createElement('iframe'); f.src = '/cart'; "
                              "document.body.appendChild(f);"));
        QTRY_COMPARE(frame()->childFrames().size(), 1);
        QWebFrame *child = frame()->childFrames().first();
        QTRY_COMPARE(child->title(), QStringLiteral("Shopping cart - Folvane store"));
        QTRY_COMPARE(child->evaluateJavaScript(QStringLiteral("typeof FolvaneOrderDesk")).toString(),
                     QStringLiteral("object"));
        // The child navigates within the store; the object is expected to be present again on its
        // new page.
        child->setUrl(storeUrl(QStringLiteral("/favorites")));
        QTRY_VERIFY(child->title().startsWith(QStringLiteral("Favourites")));
        QTRY_COMPARE(child->evaluateJavaScript(QStringLiteral("typeof FolvaneOrderDesk")).toString(),
                     QStringLiteral("object"));
        // ... but not once it shows a document of another host.
        child->setHtml(QStringLiteral("<p>elsewhere</p>"), QUrl(QStringLiteral("https://127.0.0.2/")));
        QTRY_COMPARE(child->securityOrigin().host(), QStringLiteral("127.0.0.2"));
        QCOMPARE(child->evaluateJavaScript(QStringLiteral("typeof FolvaneOrderDesk")).toString(),
                 QStringLiteral("undefined"));

        // Plain http from another host name counts as no store frame.
        QVERIFY(load(m_store->httpBaseUrl().resolved(QUrl(QStringLiteral("/read/portrait")))));
        QCOMPARE(script(QStringLiteral("typeof FolvaneOrderDesk")), QStringLiteral("undefined"));
    }

    // A 900 ms delay on /support keeps the load open long enough to check the busy state: waiting
    // status, stop on, refresh and print off, and an animating tab icon.
    void loadFeedback()
    {
        QVERIFY(m_store->addFault(StoreFault::delay(QStringLiteral("/support"), 900)));
        QSignalSpy frames(m_browser.get(), &BrowserWidget::movieFrameChanged);
        QSignalSpy printing(m_browser.get(), &BrowserWidget::allowPrinting);
        QSignalSpy iconReset(m_browser.get(), &BrowserWidget::showWebTabIcon);
        QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
        m_browser->setUrl(storeUrl(QStringLiteral("/support")));

        QTRY_VERIFY(m_browser->statusLabel()->text().startsWith(QStringLiteral("Waiting ")));
        QVERIFY(!m_browser->action(QStringLiteral("actionRefresh"))->isEnabled());
        QVERIFY(m_browser->action(QStringLiteral("actionStop"))->isEnabled());
        QVERIFY(!m_browser->action(QStringLiteral("actionPrint"))->isEnabled());
        QTRY_VERIFY(frames.count() >= 2); // the tab icon animates while the server thinks

        // After loading, each action flips back, printing is first reported off and last on, the
        // icon is reset and no longer animates.
        QVERIFY(finished.wait(20000));
        QCOMPARE(m_browser->statusLabel()->text(), QStringLiteral("Finished loading"));
        QVERIFY(m_browser->action(QStringLiteral("actionRefresh"))->isEnabled());
        QVERIFY(!m_browser->action(QStringLiteral("actionStop"))->isEnabled());
        QVERIFY(m_browser->action(QStringLiteral("actionPrint"))->isEnabled());
        QCOMPARE(printing.first().first().toBool(), false);
        QCOMPARE(printing.last().first().toBool(), true);
        QVERIFY(!iconReset.isEmpty());
        QVERIFY(!m_browser->isTabIconAnimating());
        // The emulator's port is not https's own: the field shows it.
        QCOMPARE(m_browser->addressField()->text(),
                 QString::fromUtf8(storeUrl(QStringLiteral("/support")).toEncoded()));
    }

    // A download link in a reading page goes to the desk without navigating away; a file opened
    // directly that the engine cannot show is neither downloaded nor replaced by an error page.
    void downloadsGoToTheDesk()
    {
        QVERIFY(load(m_store->readingPageUrl(QStringLiteral("portrait"))));
        const QString title = m_browser->webView()->title();
        clickElement(QStringLiteral("#downloadLink"));
        // The desk asks where to save (the answer here: cancelled), offering the server's file name.
        QTRY_COMPARE(m_answers->fileCaptions.size(), 1);
        // The answers cancel the dialog, so nothing is saved; the suggested path carries the
        // server's file name.
        QCOMPARE(m_answers->suggestedPaths.first(), QStringLiteral("./portrait.pdf"));
        QVERIFY(barrier());
        // The same title and a remaining viewer show the download did not replace the page.
        QCOMPARE(m_browser->webView()->title(), title); // the file is not shown
        QVERIFY(m_browser->webView()->findChild<DocumentWidget *>());

        // A file the engine cannot show and that is no download is left alone.
        g_messages.clear();
        QSignalSpy unsupported(m_browser->page(), &QWebPage::unsupportedContent);
        // Opening the document URL itself makes the engine report unsupported content once.
        m_browser->setUrl(m_store->documentUrl(QStringLiteral("portrait")));
        // The browser has decided once the engine handed the answer over; a later request of the page
        // lets the ended transfer's last events pass.
        QTRY_COMPARE_WITH_TIMEOUT(unsupported.count(), 1, 20000);
        QVERIFY(barrier());
        // Still one file question, from the link above: this transfer did not go to the desk.
        QCOMPARE(m_answers->fileCaptions.size(), 1);
        QCOMPARE(m_browser->webView()->title(), title);
        QVERIFY(!html().contains(QStringLiteral("Error loading page")));
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestWebPageEx)
#include "tst_webpageex.moc"
