// The bookmark and cart controllers on their own, over plain actions and without a network: the
// shared set, approval, the wait for a running read, and a registry that goes before its viewers.
#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"
#include "viewer/bookmarkscontroller.h"
#include "viewer/cartcontroller.h"
#include "viewer/navigator.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"
#include "viewerdialoganswers.h"

#include <QAction>
#include <QListView>
#include <QPointer>
#include <QtTest>

namespace {

// Every controller is built with this URL as its document, so two viewers on one registry meet on
// the same mark set; no test relies on an answer from it.
const QUrl Document(QStringLiteral("https://127.0.0.1:1/documents/portrait"));

// The bookmark actions of one viewer and its controller.
struct BookmarkViewer
{
    // The controller is handed these five actions and sets their checkable, enabled and tooltip
    // states, which the tests read back.
    QAction toggle, add, remove, addThumbnail, removeThumbnail;
    Navigator navigator{nullptr, 1, 3};
    QWidget window;
    // Ownership of the answers passes to the shared_ptr in the constructor; the raw pointer is
    // kept so a test can set cancelWaits and read waits and titles afterwards.
    ViewerDialogAnswers *answers = new ViewerDialogAnswers;
    // Held in a unique_ptr so a test can destroy one viewer's controller, or the registry, while
    // the rest is still alive.
    std::unique_ptr<BookmarksController> controller;

    // The members are built in declaration order, so the actions, navigator and window exist
    // before their addresses go to the controller.
    explicit BookmarkViewer(MarkRegistry *registry)
        : controller(std::make_unique<BookmarksController>(
              registry, Document, nullptr, &navigator,
              BookmarkActions{&toggle, &add, &remove, &addThumbnail, &removeThumbnail}, &window, nullptr))
    {
        controller->setDialogs(std::shared_ptr<ViewerDialogs>(answers));
    }
};

} // namespace

class TestMarksController : public QObject
{
    Q_OBJECT

private slots:
    void viewersShareTheSet();
    void approvalReadsAndWithdrawalForgets();
    void cancelledWaitAsksNothing();
    void withoutRegistryNothingIsOffered();
    void registryGoingFirstLeavesViewersWorking();
};

void TestMarksController::viewersShareTheSet()
{
    FavoritesClientAPI registry;
    BookmarkViewer first(&registry);
    BookmarkViewer second(&registry);
    QVERIFY(first.controller->marks());
    QCOMPARE(second.controller->marks(), first.controller->marks());
    // Two controllers on one registry and document share one set, whose users count is 2, and the
    // toggle is checkable but stays off until the set is usable.
    QCOMPARE(first.controller->marks()->users, 2);
    QVERIFY(first.toggle.isCheckable());
    QVERIFY(!first.toggle.isEnabled());

    // The QPointer clears itself when the set is destroyed, so the set outlives the first
    // controller and goes with the second.
    QPointer<MarkSet> set = first.controller->marks();
    first.controller.reset();
    QVERIFY(set);
    second.controller.reset();
    QVERIFY(!set);
}

void TestMarksController::approvalReadsAndWithdrawalForgets()
{
    FavoritesClientAPI registry;
    BookmarkViewer viewer(&registry);
    MarkSet *set = viewer.controller->marks();
    // Without a network the read starts and fails from the event loop.
    viewer.controller->setApproved(true);
    QCOMPARE(set->state(), int(MarkSet::Reading));
    QTRY_COMPARE(set->state(), int(MarkSet::Failed));
    QVERIFY(!viewer.toggle.isEnabled());
    QCOMPARE(viewer.toggle.toolTip(), QStringLiteral("Add bookmark"));

    // Withdrawing approval returns the set to NotRead and leaves the controller unusable.
    viewer.controller->setApproved(false);
    QCOMPARE(set->state(), int(MarkSet::NotRead));
    QVERIFY(!viewer.controller->isUsable());
}

void TestMarksController::cancelledWaitAsksNothing()
{
    FavoritesClientAPI registry;
    BookmarkViewer viewer(&registry);
    viewer.controller->setApproved(true);
    QCOMPARE(viewer.controller->marks()->state(), int(MarkSet::Reading));
    // With cancelWaits set, adding a bookmark while the read runs opens exactly one wait, titled
    // as below, and asks nothing once the wait is cancelled.
    viewer.answers->cancelWaits = true;
    viewer.controller->addBookmark(1);
    QCOMPARE(viewer.answers->waits, 1);
    QCOMPARE(viewer.answers->titles, QStringList{QStringLiteral("Synchronizing bookmarks, please wait...")});
}

void TestMarksController::withoutRegistryNothingIsOffered()
{
    // With no registry there is no set; approving, toggling and switching the tab must then ask no
    // question and keep the toggle off.
    BookmarkViewer bookmarks(nullptr);
    QVERIFY(!bookmarks.controller->marks());
    bookmarks.controller->setApproved(true);
    bookmarks.controller->toggleCurrentPage();
    bookmarks.controller->setShownInTab(false);
    bookmarks.controller->setShownInTab(true);
    QVERIFY(bookmarks.answers->titles.isEmpty());
    QVERIFY(!bookmarks.toggle.isEnabled());

    // The cart likewise: its actions stay off and nothing is asked.
    Navigator navigator(nullptr, 1, 3);
    PageGeometry geometry(QUrl(), 3, nullptr, nullptr);
    QListView list;
    ThumbnailFetcher thumbnails(QUrl(), nullptr, nullptr);
    ThumbnailStrip strip(&list, new ThumbnailModel(&geometry, &thumbnails, nullptr), &navigator, nullptr);
    QAction addCurrent, removeCurrent, add, remove, addSelected, removeSelected;
    QWidget window;
    ToolbarsManipulator popup(nullptr, &window);
    CartController cart(
        nullptr, Document, nullptr, &navigator, &geometry, &strip, &popup,
        CartActions{&addCurrent, &removeCurrent, &add, &remove, &addSelected, &removeSelected}, &window,
        nullptr);
    auto *answers = new ViewerDialogAnswers;
    cart.setDialogs(std::shared_ptr<ViewerDialogs>(answers));
    cart.setApproved(true);
    cart.changeChosenPages(true);
    cart.changeCurrentPage(false);
    QVERIFY(answers->titles.isEmpty());
    for (QAction *action : {&addCurrent, &removeCurrent, &add, &remove, &addSelected, &removeSelected})
        QVERIFY(!action->isEnabled());
    // The cart's toolbar state stays Idle when there is no registry.
    QCOMPARE(popup.shoppingCartState(), int(ToolbarsManipulator::Idle));
}

void TestMarksController::registryGoingFirstLeavesViewersWorking()
{
    // The registry sits in a unique_ptr so it can be destroyed while the viewer lives; marks()
    // then returns null, and later calls leave the toggle off.
    auto registry = std::make_unique<FavoritesClientAPI>();
    BookmarkViewer viewer(registry.get());
    QVERIFY(viewer.controller->marks());
    registry.reset();
    QVERIFY(!viewer.controller->marks());
    viewer.controller->setApproved(true);
    viewer.controller->removeBookmark(1);
    QVERIFY(!viewer.toggle.isEnabled());
    viewer.controller.reset();
}

QTEST_MAIN(TestMarksController)
#include "tst_markscontroller.moc"
