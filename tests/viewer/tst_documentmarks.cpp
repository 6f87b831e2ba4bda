// Bookmarks and shopping-cart marks of the document widget against the store emulator, whose
// database keeps them per customer.
#include "documentwidgetfixture.h"
#include "viewerdialoganswers.h"

#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"
#include "network/networkaccessmanagerex.h"
#include "support/storeemulator.h"
#include "viewer/bookmarkscontroller.h"
#include "viewer/cartcontroller.h"
#include "viewer/documentwidget.h"
#include "viewer/navigator.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

// Each test leaves the store's bookmark and cart lists as it found them, because tearDown() does
// not clear the emulator's database.
class TestDocumentMarks : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void bookmarkCommentReachesStoreAndSurvives();
    void secondViewerSharesTheSet();
    void quickSecondToggleSendsNothing();
    void refusedRemoveKeepsBookmark();
    void listThatIsNotAnArrayFails();
    void actionsWaitForARunningRead();
    void returnToTabReadsAgain();
    void cartAddSendsOneRangeRequest();
    void cartSuccessOnlyAfterLastChange();
    void cartFailureShownUntilHidden();
    void cartReadOnOpenAndCartLink();

private:
    // Opens a document as the logged-in customer with synchronisation approved and both sets read.
    DocumentWidget *openApproved(const QString &id, int pages);
    // Reads a list straight from the store with a fresh manager carrying only the reader's login
    // cookie, independent of the client's state.
    QJsonArray storeList(const QString &resource, const QString &id);
    static MarkSet *bookmarksOf(DocumentWidget *viewer) { return viewer->bookmarkMarks()->marks(); }
    static MarkSet *cartOf(DocumentWidget *viewer) { return viewer->cartMarks()->marks(); }
    MarkSet *bookmarks() const { return bookmarksOf(m_widget); }
    MarkSet *cart() const { return cartOf(m_widget); }

    // The widget owns this answerer after setDialogs(); cleanup() nulls the pointer because the
    // widget is deleted with the host.
    ViewerDialogAnswers *m_answers = nullptr;
};

void TestDocumentMarks::initTestCase()
{
    setUp();
    // The login cookie goes into the client's jar once for the whole case; tearDown() does not
    // clear cookies, so every test runs as the logged-in reader.
    QVERIFY(m_manager->cookieJar()->setCookiesFromUrl({m_store.login(QStringLiteral("reader"))},
                                                      m_store.baseUrl()));
}

void TestDocumentMarks::cleanup()
{
    tearDown();
    m_answers = nullptr;
}

DocumentWidget *TestDocumentMarks::openApproved(const QString &id, int pages)
{
    // Returns nullptr at each failing step: the window is not shown, or either set is not Known
    // within 20 s.
    if (!open(id, pages))
        return nullptr;
    m_answers = new ViewerDialogAnswers;
    m_widget->setDialogs(std::unique_ptr<ViewerDialogs>(m_answers));
    // Approving synchronisation is what starts the reads of both sets.
    m_widget->applyGlobalSyncEvent(true);
    if (!QTest::qWaitFor(
            [this] { return bookmarks()->state() == MarkSet::Known && cart()->state() == MarkSet::Known; },
            20000))
        return nullptr;
    return m_widget;
}

QJsonArray TestDocumentMarks::storeList(const QString &resource, const QString &id)
{
    QNetworkAccessManager plain;
    plain.cookieJar()->insertCookie(m_store.login(QStringLiteral("reader")));
    QUrl url(m_store.baseUrl().toString() + resource);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("documentUrl"),
                       QString::fromUtf8(QUrl::toPercentEncoding(m_store.documentUrl(id).toString())));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setSslConfiguration(m_store.sslConfiguration());
    std::unique_ptr<QNetworkReply> reply(plain.get(request));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    if (!done.wait(10000))
        return {};
    // A timeout, an unparsable answer or a non-array answer all give an empty array.
    return QJsonDocument::fromJson(reply->readAll()).array();
}

void TestDocumentMarks::bookmarkCommentReachesStoreAndSurvives()
{
    QVERIFY(openApproved("portrait", 3));
    QAction *toggle = m_widget->action("actionToolbarAddToBookmarks");
    QVERIFY(toggle->isEnabled());
    QVERIFY(!toggle->isChecked());
    // Image of the unmarked thumbnail, kept for comparison after the bookmark is added.
    const QImage unmarked = m_widget->thumbnailStrip()->model()->thumbnail(1, true).toImage();

    // The comment contains +, & and =, which only arrive intact if the form encoding escapes them.
    m_answers->comments.enqueue(QStringLiteral("a+b & c=d"));
    toggle->trigger();
    QCOMPARE(m_answers->titles.value(0), QStringLiteral("Adding a bookmark"));
    QVERIFY(bookmarks()->isPending(1));
    // While the change is pending, the toggle is disabled, so a second click cannot start another
    // change.
    QVERIFY(!toggle->isEnabled());
    QTRY_VERIFY(!bookmarks()->isPending(1));
    QVERIFY(bookmarks()->isMarked(1));
    QVERIFY(toggle->isEnabled());
    QVERIFY(toggle->isChecked());
    QCOMPARE(toggle->toolTip(), QStringLiteral("Remove bookmark"));
    QVERIFY(m_widget->action("actionRemoveFromBookmarks")->isVisible());
    QVERIFY(!m_widget->action("actionAddToBookmarks")->isVisible());
    // The thumbnail carries the marker.
    QVERIFY(m_widget->thumbnailStrip()->model()->thumbnail(1, true).toImage() != unmarked);

    QTRY_COMPARE(m_store.requests(QStringLiteral("/bookmarks/add"), "POST").size(), 1);
    const QList<StoreRequest> adds = m_store.requests(QStringLiteral("/bookmarks/add"), "POST");
    QCOMPARE(adds.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    const QJsonArray stored = storeList(QStringLiteral("bookmarks/list"), QStringLiteral("portrait"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().toObject().value(QLatin1String("PageNumber")).toInt(), 1);
    QCOMPARE(stored.first().toObject().value(QLatin1String("Comment")).toString(),
             QStringLiteral("a+b & c=d"));

    // After a restart of the client (new network manager, cookies from disk) a new viewer reads the
    // bookmark back from the store.
    m_host.reset();
    // With the only viewer gone, the registry no longer holds a set for this document.
    QVERIFY(!services().bookmarkRegistry->find(m_store.documentUrl(QStringLiteral("portrait"))));
    restartClient();
    QVERIFY(openApproved("portrait", 3));
    QVERIFY(bookmarks()->isMarked(1));
    QVERIFY(m_widget->action("actionToolbarAddToBookmarks")->isChecked());

    // Removing sends only the document and the page.
    m_widget->action("actionToolbarAddToBookmarks")->trigger();
    QTRY_VERIFY(!bookmarks()->isMarked(1) && !bookmarks()->isPending(1));
    QTRY_COMPARE(m_store.requests(QStringLiteral("/bookmarks/delete"), "POST").size(), 1);
    const QList<StoreRequest> removes = m_store.requests(QStringLiteral("/bookmarks/delete"), "POST");
    const QUrlQuery form(QString::fromLatin1(removes.first().body));
    // Exactly two form fields: the page and the document, with no comment.
    QCOMPARE(form.queryItems().size(), 2);
    QCOMPARE(form.queryItemValue(QStringLiteral("pageNumber")), QStringLiteral("1"));
    QCOMPARE(storeList(QStringLiteral("bookmarks/list"), QStringLiteral("portrait")).size(), 0);
}

void TestDocumentMarks::secondViewerSharesTheSet()
{
    QVERIFY(openApproved("portrait", 3));
    TabHost second;
    auto *layout = new QVBoxLayout(&second);
    // Same document and same services, so the second viewer gets the very same MarkSet objects,
    // counted in users.
    DocumentWidget *other = second.embed(parameters("portrait", 3), services());
    layout->addWidget(other);
    QCOMPARE(bookmarksOf(other), bookmarks());
    QCOMPARE(cartOf(other), cart());
    QCOMPARE(bookmarks()->users, 2);

    m_answers->comments.enqueue(QStringLiteral("shared"));
    m_widget->action("actionToolbarAddToBookmarks")->trigger();
    QTRY_VERIFY(!bookmarks()->isPending(1));
    // The second viewer shows the mark added through the first, because the set is shared.
    other->applyGlobalSyncEvent(true);
    QVERIFY(other->action("actionToolbarAddToBookmarks")->isChecked());

    // Clean up in the store for the next tests.
    m_widget->action("actionToolbarAddToBookmarks")->trigger();
    QTRY_VERIFY(!bookmarks()->isMarked(1) && !bookmarks()->isPending(1));
}

void TestDocumentMarks::quickSecondToggleSendsNothing()
{
    // The add is delayed 300 ms, so the second toggle arrives while the first is still pending.
    QVERIFY(m_store.addFault(StoreFault::delay(QStringLiteral("/bookmarks/add"), 300)));
    QVERIFY(openApproved("landscape", 2));
    m_answers->comments.enqueue(QString(QStringLiteral("")));
    m_widget->toggleBookmark();
    QVERIFY(bookmarks()->isPending(1));
    // The toggle during the pending add does not cancel it: the page ends marked, and only one
    // request in total reaches the store.
    m_widget->toggleBookmark();
    QTRY_VERIFY(!bookmarks()->isPending(1));
    QVERIFY(bookmarks()->isMarked(1));
    QTRY_COMPARE(m_store.requests(QStringLiteral("/bookmarks/(add|delete)"), "POST").size(), 1);
    // An empty comment is still sent.
    QVERIFY(m_store.requests(QStringLiteral("/bookmarks/add"), "POST").first().body.contains("comment="));

    // Removes the bookmark so the store's list is empty for the next test.
    m_widget->toggleBookmark();
    QTRY_VERIFY(!bookmarks()->isMarked(1) && !bookmarks()->isPending(1));
}

void TestDocumentMarks::refusedRemoveKeepsBookmark()
{
    QVERIFY(openApproved("rotated", 2));
    m_answers->comments.enqueue(QStringLiteral("kept"));
    m_widget->addToBookmarks();
    QTRY_VERIFY(!bookmarks()->isPending(1));

    // The removal is answered with a redirect; the final removal in this test succeeds, so the
    // fault no longer applies by then.
    QVERIFY(m_store.addFault(StoreFault::status(QStringLiteral("/bookmarks/delete"), 302, 1)));
    QSignalSpy failed(bookmarks(), &MarkSet::changeFailed);
    m_widget->removeFromBookmarks();
    QTRY_COMPARE(failed.size(), 1);
    // The signal's arguments are page 1 and false.
    QCOMPARE(failed.first().value(0).toInt(), 1);
    QCOMPARE(failed.first().value(1).toBool(), false);
    QVERIFY(bookmarks()->isMarked(1));
    QVERIFY(!bookmarks()->isPending(1));
    QVERIFY(m_widget->action("actionToolbarAddToBookmarks")->isChecked());

    m_widget->removeFromBookmarks();
    QTRY_VERIFY(!bookmarks()->isMarked(1) && !bookmarks()->isPending(1));
}

void TestDocumentMarks::listThatIsNotAnArrayFails()
{
    // A successful answer whose JSON is an object rather than an array.
    StoreFault answer = StoreFault::status(QStringLiteral("/bookmarks/list"), 200, 1);
    answer.contentType = "application/json";
    answer.body = R"({"PageNumber": 1})";
    QVERIFY(m_store.addFault(answer));
    // Plain open(): openApproved() would wait for Known, which this read never reaches.
    QVERIFY(open("portrait", 3));
    QSignalSpy failed(bookmarks(), &MarkSet::readFailed);
    m_widget->applyGlobalSyncEvent(true);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(bookmarks()->state(), int(MarkSet::Failed));
    QVERIFY(!m_widget->action("actionToolbarAddToBookmarks")->isEnabled());
}

void TestDocumentMarks::actionsWaitForARunningRead()
{
    QVERIFY(openApproved("landscape", 2));
    // Withdrawing approval drops the set to NotRead and disables both mark actions.
    m_widget->applyGlobalSyncEvent(false);
    QCOMPARE(bookmarks()->state(), int(MarkSet::NotRead));
    QVERIFY(!m_widget->action("actionToolbarAddToBookmarks")->isEnabled());
    QVERIFY(!m_widget->action("actionAddToShoppingCart")->isEnabled());

    // While the read runs the action waits; the reader gives up: nothing is asked or sent.
    QVERIFY(m_store.addFault(StoreFault::delay(QStringLiteral("/bookmarks/list"), 1000)));
    m_widget->applyGlobalSyncEvent(true);
    QCOMPARE(bookmarks()->state(), int(MarkSet::Reading));
    // The answerer gives up the wait it is asked to make; waits counts those requests.
    m_answers->cancelWaits = true;
    // Nothing is asked or sent: no comment question appears and no request goes to the store.
    m_widget->addToBookmarks();
    QCOMPARE(m_answers->waits, 1);
    QVERIFY(!m_answers->titles.contains(QStringLiteral("Adding a bookmark")));

    // Waiting to the end of the read carries the action out.
    m_widget->applyGlobalSyncEvent(false);
    // Toggling approval off and on starts a fresh read.
    m_widget->applyGlobalSyncEvent(true);
    m_answers->cancelWaits = false;
    m_answers->comments.enqueue(QStringLiteral("after the read"));
    m_widget->addToBookmarks();
    // The second wait lasted until the read finished: the set is Known as soon as addToBookmarks()
    // returns.
    QCOMPARE(m_answers->waits, 2);
    QCOMPARE(bookmarks()->state(), int(MarkSet::Known));
    QVERIFY(bookmarks()->isPending(1));
    QTRY_VERIFY(!bookmarks()->isPending(1));
    QVERIFY(bookmarks()->isMarked(1));
    m_widget->removeFromBookmarks();
    QTRY_VERIFY(!bookmarks()->isMarked(1) && !bookmarks()->isPending(1));
}

void TestDocumentMarks::returnToTabReadsAgain()
{
    QVERIFY(openApproved("portrait", 3));
    // Cleared, so only the reads made on return are counted.
    QVERIFY(m_store.clearRequestLog());

    // Away without traffic and back: the marks stand.
    m_widget->setShownInTab(false);
    // A hidden spell with no traffic leaves the set Known, and nothing is read again.
    m_widget->setShownInTab(true);
    QCOMPARE(bookmarks()->state(), int(MarkSet::Known));

    // Away while another page talks to the store: both sets are read again on return.
    m_widget->setShownInTab(false);
    QNetworkRequest other(QUrl(m_store.baseUrl().toString() + QStringLiteral("support")));
    // Traffic through the client's own manager while the viewer is hidden.
    std::unique_ptr<QNetworkReply> reply(m_manager->get(other));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    m_widget->setShownInTab(true);
    // The set is Rereading as soon as the tab is shown again, and returns to Known once the read
    // completes.
    QCOMPARE(bookmarks()->state(), int(MarkSet::Rereading));
    QTRY_COMPARE(bookmarks()->state(), int(MarkSet::Known));
    QTRY_COMPARE(cart()->state(), int(MarkSet::Known));
    // Two list GETs, one for bookmarks and one for the cart.
    QTRY_COMPARE(m_store.requests(QStringLiteral("/(bookmarks|cart)/list"), "GET").size(), 2);
}

void TestDocumentMarks::cartAddSendsOneRangeRequest()
{
    QVERIFY(openApproved("long", 40));
    QVERIFY(m_widget->action("actionAddToShoppingCart")->isEnabled());
    // Pages chosen out of order: 5, 1, 2, 3.
    m_answers->pageSets.enqueue({5, 1, 2, 3});
    m_widget->action("actionAddToShoppingCart")->trigger();
    QCOMPARE(m_answers->titles.value(0), QStringLiteral("Select pages to add to shopping cart"));
    ToolbarsManipulator *toolbars = m_widget->toolbars();
    QCOMPARE(toolbars->shoppingCartState(), int(ToolbarsManipulator::Adding));
    QVERIFY(toolbars->popup()->isVisible());
    QCOMPARE(toolbars->popupText()->text(), QStringLiteral("Adding items to shopping cart..."));
    QTRY_COMPARE(toolbars->shoppingCartState(), int(ToolbarsManipulator::Added));

    QTRY_COMPARE(m_store.requests(QStringLiteral("/cart/add"), "POST").size(), 1);
    const QList<StoreRequest> adds = m_store.requests(QStringLiteral("/cart/add"), "POST");
    // The pages are sent sorted, with consecutive runs collapsed: {5, 1, 2, 3} becomes "1-3,5".
    QCOMPARE(adds.first().queryItem(QStringLiteral("pageNumbers")), QStringLiteral("1-3,5"));
    QCOMPARE(adds.first().queryItem(QStringLiteral("url")),
             m_store.documentUrl(QStringLiteral("long")).toString());
    // Everything travels in the query string; the body stays empty.
    QVERIFY(adds.first().body.isEmpty());
    for (int page : {1, 2, 3, 5})
        QVERIFY(cart()->isMarked(page));
    QVERIFY(!m_widget->action("actionAddToCartCurrentPage")->isEnabled());
    QVERIFY(m_widget->action("actionRemoveFromShoppingCartCurrentPage")->isEnabled());

    // Adding again sends nothing and says it is done.
    toolbars->updateShoppingCartState(ToolbarsManipulator::Idle);
    // Page 1 is already in the cart, so no request is sent, yet the state still reports Added.
    m_widget->addToShoppingCartCurrentPage();
    QCOMPARE(toolbars->shoppingCartState(), int(ToolbarsManipulator::Added));
    QCOMPARE(m_store.requests(QStringLiteral("/cart/add"), "POST").size(), 1);

    // The success hides itself.
    QVERIFY(toolbars->popup()->isVisible());
    // The success popup hides itself within 8 s.
    QTRY_VERIFY_WITH_TIMEOUT(!toolbars->popup()->isVisible(), 8000);

    m_answers->pageSets.enqueue({1, 2, 3, 5});
    m_widget->removeFromShoppingCart();
    QTRY_COMPARE(toolbars->shoppingCartState(), int(ToolbarsManipulator::Removed));
    // Removing four pages takes one request, which names the document by documentUrl.
    QTRY_COMPARE(m_store.requests(QStringLiteral("/cart/item/delete"), "POST").size(), 1);
    QCOMPARE(m_store.requests(QStringLiteral("/cart/item/delete"), "POST")
                 .first()
                 .queryItem(QStringLiteral("documentUrl")),
             m_store.documentUrl(QStringLiteral("long")).toString());
    QCOMPARE(storeList(QStringLiteral("cart/list"), QStringLiteral("long")).size(), 0);
}

void TestDocumentMarks::cartSuccessOnlyAfterLastChange()
{
    QVERIFY(openApproved("mixed", 4));
    m_widget->navigator()->setCurrent(3);
    m_widget->addToShoppingCartCurrentPage();
    QTRY_VERIFY(!cart()->isPending(3));

    // A slow add of page 1 and a quick removal of page 3 run at the same time (on different
    // resources, so the slow one is known).
    QVERIFY(m_store.addFault(StoreFault::delay(QStringLiteral("/cart/add"), 1500, 1)));
    m_widget->navigator()->setCurrent(1);
    m_widget->addToShoppingCartCurrentPage();
    m_widget->navigator()->setCurrent(3);
    m_widget->removeFromShoppingCartCurrentPage();
    // Both changes are pending at once, listed as pages 1 and 3.
    QCOMPARE(m_widget->cartMarks()->pendingPages(), (QList<int>{1, 3}));
    QTRY_VERIFY(!cart()->isPending(3));
    QVERIFY(cart()->isPending(1));
    // The removal has finished, but the state stays Removing while the add of page 1 is pending.
    QCOMPARE(m_widget->toolbars()->shoppingCartState(), int(ToolbarsManipulator::Removing));
    // Removed appears only once both changes have finished.
    QTRY_COMPARE(m_widget->toolbars()->shoppingCartState(), int(ToolbarsManipulator::Removed));
    QVERIFY(m_widget->cartMarks()->pendingPages().isEmpty());
    QVERIFY(cart()->isMarked(1));
    QVERIFY(!cart()->isMarked(3));

    m_widget->navigator()->setCurrent(1);
    m_widget->removeFromShoppingCartCurrentPage();
    QTRY_VERIFY(!cart()->isMarked(1) && !cart()->isPending(1));
}

void TestDocumentMarks::cartFailureShownUntilHidden()
{
    QVERIFY(openApproved("portrait", 3));
    m_widget->addToShoppingCartCurrentPage();
    QTRY_VERIFY(!cart()->isPending(1));
    // The removal of page 1 is answered with a redirect.
    QVERIFY(m_store.addFault(StoreFault::status(QStringLiteral("/cart/item/delete"), 302, 1)));
    m_widget->removeFromShoppingCartCurrentPage();
    ToolbarsManipulator *toolbars = m_widget->toolbars();
    QTRY_COMPARE(toolbars->shoppingCartState(), int(ToolbarsManipulator::Failed));
    // The failed removal leaves page 1 in the cart.
    QVERIFY(cart()->isMarked(1));
    QVERIFY(toolbars->popup()->isVisible());
    QVERIFY(toolbars->popupText()->text().contains(QStringLiteral("Operations on shopping cart was failed")));
    QVERIFY(toolbars->popupText()->text().contains(ToolbarsManipulator::hideLink()));
    // Emitting linkActivated stands in for the reader clicking the hide link in the popup.
    emit toolbars->popupText()->linkActivated(ToolbarsManipulator::hideLink());
    QVERIFY(!toolbars->popup()->isVisible());

    // Without selected thumbnails the reader is told so and nothing is sent.
    thumbnailList()->clearSelection();
    // With no thumbnails selected, a warning is shown and nothing is sent.
    m_widget->removeFromShoppingCartThumbnails();
    QCOMPARE(m_answers->warnings,
             QStringList{QStringLiteral("There are no selected pages to remove from shopping cart.")});
    QVERIFY(!m_widget->action("actionAddToCartThumbnails")->isEnabled());

    m_widget->removeFromShoppingCartCurrentPage();
    QTRY_VERIFY(!cart()->isMarked(1) && !cart()->isPending(1));
}

void TestDocumentMarks::cartReadOnOpenAndCartLink()
{
    // The store holds pages 2 and 3 from an earlier session.
    QVERIFY(openApproved("mixed", 4));
    // Pages 2 and 3 are added through the page dialog, and the viewer is then closed, so the next
    // viewer must read them from the store.
    m_answers->pageSets.enqueue({2, 3});
    m_widget->addToShoppingCart();
    QTRY_COMPARE(m_widget->toolbars()->shoppingCartState(), int(ToolbarsManipulator::Added));
    m_host.reset();

    QVERIFY(openApproved("mixed", 4));
    QVERIFY(cart()->isMarked(2));
    QVERIFY(cart()->isMarked(3));
    QVERIFY(!cart()->isMarked(1));

    // "View shopping cart" asks the tab for the cart page.
    QSignalSpy wanted(m_widget, &DocumentWidget::shoppingCartRequested);
    m_answers->pageSets.enqueue({2, 3});
    // Removes both pages so the store's cart is empty again, which also brings up the popup that
    // holds the cart link.
    m_widget->removeFromShoppingCart();
    QTRY_COMPARE(m_widget->toolbars()->shoppingCartState(), int(ToolbarsManipulator::Removed));
    // Simulates a click on the popup's cart link, which asks the tab for the cart page exactly
    // once.
    emit m_widget->toolbars()->popupText()->linkActivated(ToolbarsManipulator::showCartLink());
    QCOMPARE(wanted.size(), 1);
}

QTEST_MAIN(TestDocumentMarks)
#include "tst_documentmarks.moc"
