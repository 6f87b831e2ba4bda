// Bookmarks and shopping-cart marks of the document widget: the shared mark sets of the document,
// the control states of their actions, the waits for a running read and the cart popup's states.
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"
#include "document/viewer/navigator.h"
#include "document/viewer/thumbnailmodel.h"
#include "document/viewer/toolbarsmanipulator.h"
#include "document/viewer/viewerdialogs.h"
#include "network/networkaccessmanagerex.h"
#include "network/storeaddress.h"

#include <QListView>

namespace {

// True while the set's state is Reading or Rereading; the two waits below poll it until a running
// read has ended.
bool isReading(const MarkSet *set)
{
    return set->state() == MarkSet::Reading || set->state() == MarkSet::Rereading;
}

// Marks can be shown in Known, Outdated and Rereading, so a re-read keeps the marks already known;
// Reading and every other state count as unusable.
bool isUsable(const MarkSet *set)
{
    return set->state() == MarkSet::Known || set->state() == MarkSet::Outdated ||
           set->state() == MarkSet::Rereading;
}

// How many requests the client's manager has sent: a change while the tab was hidden means other
// pages may have changed the marks.
int requestCount(QNetworkAccessManager *network)
{
    // Only the extended manager counts requests; any other manager gives 0 on both calls, so
    // handleTabShown then sees no change and never invalidates the sets.
    auto *manager = qobject_cast<NetworkAccessManagerEx *>(network);
    return manager ? manager->requestCount() : 0;
}

} // namespace

void DocumentWidget::setDialogs(std::unique_ptr<ViewerDialogs> dialogs)
{
    // wireMarks assigns m_dialogs unconditionally, so dialogs set here hold only when this runs
    // after it.
    m_dialogs = std::move(dialogs);
}

void DocumentWidget::wireMarks()
{
    // Dialogs from the services take precedence over widget-based ones. Each dialog call below
    // copies this shared pointer first, so the dialogs object stays alive for the whole call.
    m_dialogs = m_services.dialogs ? m_services.dialogs : std::make_shared<WidgetViewerDialogs>();
    const QUrl store = storeBaseUrl();
    // The set is acquired for the document's URL and store address, and releaseMarks releases it
    // with the same URL; the pair must stay balanced.
    m_bookmarks = FavoritesClientAPI::instance()->acquire(m_parameters.url, m_services.network, store);
    // A change on a page, whether it succeeded or failed, refreshes the toolbar only when it
    // concerns the current page.
    connect(m_bookmarks, &DocumentBookmarks::bookmarkChangeFailedOnDocument, this,
            &DocumentWidget::bookmarkChangedForPage);
    connect(m_bookmarks, &DocumentBookmarks::bookmarkChangeSuccessOnDocument, this,
            &DocumentWidget::bookmarkChangedForPage);
    // Every finished read, successful or not, recomputes the bookmark actions.
    connect(m_bookmarks, &DocumentBookmarks::queryBookmarksSuccessOnDocument, this,
            &DocumentWidget::refreshBookmarksControlState);
    connect(m_bookmarks, &DocumentBookmarks::queryBookmarksFailedOnDocument, this,
            &DocumentWidget::refreshBookmarksControlState);
    // The markers of the thumbnails follow every read and change.
    auto repaintThumbnails = [this] { m_ui->listViewThumbnails->viewport()->update(); };
    connect(m_bookmarks, &DocumentBookmarks::queryBookmarksSuccessOnDocument, this, repaintThumbnails);
    connect(m_bookmarks, &DocumentBookmarks::queryBookmarksFailedOnDocument, this, repaintThumbnails);
    // A finished change, either way, makes the model redraw that page so its marker matches the
    // set.
    connect(m_bookmarks, &MarkSet::changeSucceeded, m_thumbnails, &ThumbnailModel::invalidatePage);
    connect(m_bookmarks, &MarkSet::changeFailed, m_thumbnails, &ThumbnailModel::invalidatePage);
    // The model reads markers from this set; releaseMarks detaches it again before the set is
    // released.
    m_thumbnails->setBookmarks(m_bookmarks);

    // The cart set follows the bookmarks' pattern: acquired by URL here and released by URL in
    // releaseMarks.
    m_cart = DistancedItemsUrlController::instance()->acquire(m_parameters.url, m_services.network, store);
    connect(m_cart, &DistancedItems::itemChangeFailedOnDocument, this,
            &DocumentWidget::shoppingCartChangedForPage);
    connect(m_cart, &DistancedItems::itemChangeSuccessOnDocument, this,
            &DocumentWidget::shoppingCartChangedForPage);
    // Change results are connected twice: once above for the current page's actions and once here
    // to track the pages the cart popup is waiting for.
    connect(m_cart, &DistancedItems::itemChangeFailedOnDocument, this,
            &DocumentWidget::shoppingCartPageSyncronizedFail);
    connect(m_cart, &DistancedItems::itemChangeSuccessOnDocument, this,
            &DocumentWidget::shoppingCartPageSyncronizedSucc);
    connect(m_cart, &DistancedItems::queryItemsSuccessOnDocument, this,
            &DocumentWidget::refreshShoppingCartControlState);
    connect(m_cart, &DistancedItems::queryItemsFailedOnDocument, this,
            &DocumentWidget::refreshShoppingCartControlState);
    // The toolbar's cart request is forwarded to this widget's shoppingCartRequested.
    connect(m_toolbars, &ToolbarsManipulator::shoppingCartRequested, this,
            &DocumentWidget::shoppingCartRequested);

    // Sets the actions for the sets' present states at once, without waiting for a read signal.
    refreshBookmarksControlState();
    refreshShoppingCartControlState();
}

void DocumentWidget::releaseMarks()
{
    // The model is detached first, so it never reads a set that has already been released.
    m_thumbnails->setBookmarks(nullptr);
    if (m_bookmarks) {
        // Removes every connection from the set to this widget, including the thumbnail repaint
        // lambdas, whose context object is this widget, and every connection to the model.
        disconnect(m_bookmarks, nullptr, this, nullptr);
        disconnect(m_bookmarks, nullptr, m_thumbnails, nullptr);
        // Clearing the pointer makes the refresh methods' null checks treat the set as absent.
        FavoritesClientAPI::instance()->release(m_parameters.url);
        m_bookmarks = nullptr;
    }
    if (m_cart) {
        disconnect(m_cart, nullptr, this, nullptr);
        DistancedItemsUrlController::instance()->release(m_parameters.url);
        m_cart = nullptr;
    }
}

void DocumentWidget::queryMarks()
{
    // Both reads report through the query success and failure signals connected in wireMarks. Both
    // sets must exist, so this is valid only between wireMarks and releaseMarks.
    m_bookmarks->query();
    m_cart->query();
}

void DocumentWidget::applyGlobalSyncEvent(bool syncApproved)
{
    // When ordering is not allowed, the event is ignored and m_syncApproved keeps its earlier
    // value.
    if (!m_parameters.orderAllowed)
        return;
    m_syncApproved = syncApproved;
    if (syncApproved) {
        queryMarks();
    } else {
        // On a refusal, the sets are invalidated without a new read; the refreshes below then
        // disable the actions, because m_syncApproved is false.
        m_bookmarks->invalidate(false);
        m_cart->invalidate(false);
    }
    refreshBookmarksControlState();
    refreshShoppingCartControlState();
}

void DocumentWidget::handleTabShown(bool current)
{
    // m_requestCounterMark is -1 while the tab is shown; otherwise it holds the request count
    // taken when the tab was first hidden.
    if (current) {
        // Other pages may have changed the marks meanwhile: read them again.
        if (m_requestCounterMark >= 0 && m_requestCounterMark != requestCount(m_services.network)) {
            // For example, a tab hidden at count 12 and shown at count 15 gets both sets
            // invalidated. It reads them again only when sync is approved.
            m_bookmarks->invalidate(true);
            m_cart->invalidate(true);
            if (m_syncApproved)
                queryMarks();
        }
        // Resetting the mark means the next hide takes a fresh count.
        m_requestCounterMark = -1;
    } else if (m_requestCounterMark < 0) {
        // Only the first hide records the count, so repeated hidden notifications keep the
        // earliest value.
        m_requestCounterMark = requestCount(m_services.network);
    }
    refreshBookmarksControlState();
    refreshShoppingCartControlState();
}

// --- bookmarks ----------------------------------------------------------------------------------------

bool DocumentWidget::waitForBookmarksSync()
{
    // m_syncWaiting is shared with waitForCartSync: while one wait dialog runs its event loop, a
    // second request of either kind is refused instead of nested.
    if (m_syncWaiting)
        return false;
    if (!isReading(m_bookmarks))
        return true;
    m_syncWaiting = true;
    // The wait runs an event loop in which this widget can be deleted. QPointer detects that, and
    // the predicate then ends the wait.
    QPointer<DocumentWidget> self(this);
    const std::shared_ptr<ViewerDialogs> dialogs = m_dialogs;
    const bool ok = dialogs->waitUntil(this, tr("Synchronizing bookmarks, please wait..."),
                                       [self] { return !self || !isReading(self->m_bookmarks); });
    // After deletion no member may be touched, so the flag is left as it is and the caller is told
    // to stop.
    if (!self)
        return false;
    m_syncWaiting = false;
    // The thumbnail markers are repainted with the marks of the read that just ended.
    m_ui->listViewThumbnails->viewport()->update();
    return ok;
}

void DocumentWidget::addBookmarkWithComment(int page)
{
    // Pages are 1-based. Page 0 comes from an invalid thumbnail index (row -1 + 1) and is ignored,
    // as is a refused or failed wait.
    if (page < 1 || !waitForBookmarksSync())
        return;
    QString comment;
    QPointer<DocumentWidget> self(this);
    const std::shared_ptr<ViewerDialogs> dialogs = m_dialogs;
    // The modal comment dialog can outlive the widget, so self is checked before any member is
    // used.
    const bool accepted =
        dialogs->askComment(this, tr("Adding a bookmark"), tr("Enter a bookmark comment:"), &comment);
    if (!self)
        return;
    // Only an accepted dialog sets a mark; a cancel still refreshes the actions.
    if (accepted)
        m_bookmarks->setMark(page, true, comment);
    refreshBookmarksControlState();
}

void DocumentWidget::removeBookmark(int page)
{
    if (page < 1 || !waitForBookmarksSync())
        return;
    // An unmark carries an empty comment.
    m_bookmarks->setMark(page, false, QString());
    refreshBookmarksControlState();
}

void DocumentWidget::addToBookmarks()
{
    addBookmarkWithComment(m_navigator->current());
}

void DocumentWidget::addToBookmarksThumbnails()
{
    // With no current thumbnail, the row is -1 and the page is 0, which addBookmarkWithComment
    // ignores.
    addBookmarkWithComment(m_ui->listViewThumbnails->currentIndex().row() + 1);
}

void DocumentWidget::removeFromBookmarks()
{
    removeBookmark(m_navigator->current());
}

void DocumentWidget::removeFromBookmarksThumbnails()
{
    removeBookmark(m_ui->listViewThumbnails->currentIndex().row() + 1);
}

void DocumentWidget::toggleBookmark()
{
    const int page = m_navigator->current();
    // The current mark decides the direction: an unmarked page asks for a comment and is marked,
    // and a marked page is unmarked.
    if (!m_bookmarks->isMarked(page))
        addBookmarkWithComment(page);
    else
        removeBookmark(page);
}

// The toolbar shows only the current page, so changes on other pages are ignored; the flag
// argument is unused.
void DocumentWidget::bookmarkChangedForPage(int pageNumber, bool)
{
    if (pageNumber == m_navigator->current())
        refreshBookmarksControlState();
}

void DocumentWidget::refreshBookmarksControlState()
{
    Ui::DocumentWidget *ui = m_ui;
    // The toolbar toggle is made checkable on every refresh. Checked means the current page is
    // marked, and it then shows the remove icon.
    QAction *toggle = ui->actionToolbarAddToBookmarks;
    toggle->setCheckable(true);
    const int page = m_navigator->current();
    auto showToggle = [toggle](bool enabled, bool checked) {
        toggle->setEnabled(enabled);
        toggle->setChecked(checked);
        toggle->setIcon(QIcon(checked ? QStringLiteral(":/icons/actions/RemoveBookmark.png")
                                      : QStringLiteral(":/icons/actions/AddBookmark.png")));
    };
    // The full states need approved sync, an acquired set and usable marks.
    if (m_syncApproved && m_bookmarks && isUsable(m_bookmarks)) {
        const bool marked = m_bookmarks->isMarked(page);
        toggle->setToolTip(marked ? tr("Remove bookmark") : tr("Add bookmark"));
        // While a change for this page is pending, the menu actions are hidden and the toggle is
        // disabled but keeps the mark's checked state.
        if (!m_bookmarks->isPending(page)) {
            ui->actionAddToBookmarks->setVisible(!marked);
            ui->actionRemoveFromBookmarks->setVisible(marked);
            ui->actionAddToBookmarks->setEnabled(!marked);
            ui->actionRemoveFromBookmarks->setEnabled(marked);
            showToggle(true, marked);
            ui->actionAddToBookmarksThumbnails->setEnabled(!marked);
            ui->actionRemoveFromBookmarksThumbnails->setEnabled(marked);
            // The current page's thumbnail is redrawn so its marker matches the toolbar.
            if (page >= 1)
                m_thumbnails->invalidatePage(page);
            // Returning here keeps the thumbnail actions enabled; every other path disables them
            // below.
            return;
        }
        ui->actionAddToBookmarks->setVisible(false);
        ui->actionRemoveFromBookmarks->setVisible(false);
        showToggle(false, marked);
    } else {
        toggle->setToolTip(tr("Add bookmark"));
        ui->actionAddToBookmarks->setVisible(false);
        ui->actionRemoveFromBookmarks->setVisible(false);
        showToggle(false, false);
    }
    // Reached when a change is pending or the marks are unusable: both thumbnail actions are
    // disabled.
    ui->actionAddToBookmarksThumbnails->setEnabled(false);
    ui->actionRemoveFromBookmarksThumbnails->setEnabled(false);
}

// --- shopping cart ------------------------------------------------------------------------------------

bool DocumentWidget::waitForCartSync()
{
    // This uses the same shared m_syncWaiting flag as the bookmark wait, so a running bookmark
    // wait also refuses a cart request.
    if (m_syncWaiting)
        return false;
    if (!isReading(m_cart))
        return true;
    m_syncWaiting = true;
    QPointer<DocumentWidget> self(this);
    const std::shared_ptr<ViewerDialogs> dialogs = m_dialogs;
    const bool ok = dialogs->waitUntil(this, tr("Synchronizing shopping cart, please wait..."),
                                       [self] { return !self || !isReading(self->m_cart); });
    if (!self)
        return false;
    // The cart has no thumbnail markers, so unlike the bookmark wait nothing is repainted here.
    m_syncWaiting = false;
    return ok;
}

void DocumentWidget::changeShoppingCart(const QList<int> &pages, bool state)
{
    // The popup's working state is Adding when the pages go into the cart and Removing when they
    // leave it.
    const int working = state ? ToolbarsManipulator::Adding : ToolbarsManipulator::Removing;
    // When every page already has the wanted state, nothing is sent and the popup goes straight
    // from working to finished.
    if (m_cart->allInState(pages, state)) {
        // Nothing to change: the popup says it is done.
        m_toolbars->updateShoppingCartState(working);
        m_toolbars->finishShoppingCartState();
    } else if (m_cart->change(pages, state)) {
        // Each success removes one occurrence. For example, adding pages 3 and 5 leaves [3,5],
        // then [5] after page 3's success, then [] after page 5's, which finishes the popup.
        m_pendingCartPages.append(pages);
        m_toolbars->updateShoppingCartState(working);
        refreshShoppingCartControlState();
    } else {
        m_toolbars->updateShoppingCartState(ToolbarsManipulator::Failed);
    }
}

void DocumentWidget::chooseCartPages(bool adding)
{
    if (!waitForCartSync())
        return;
    QPointer<DocumentWidget> self(this);
    const std::shared_ptr<ViewerDialogs> dialogs = m_dialogs;
    // The range is 1 to the page count, but at least 1..1, so a document whose count is not yet
    // known still gets a valid range.
    const QList<int> pages = dialogs->choosePages(this,
                                                  adding ? tr("Select pages to add to shopping cart")
                                                         : tr("Select pages to remove from shopping cart"),
                                                  1, qMax(1, m_pagesCount));
    // A cancelled dialog returns no pages, and nothing changes.
    if (!self || pages.isEmpty())
        return;
    changeShoppingCart(pages, adding);
}

void DocumentWidget::changeCartSelectedPages(bool adding)
{
    if (!waitForCartSync())
        return;
    // The selected thumbnails, as distinct 1-based page numbers.
    const QList<int> pages = selectedThumbnailPages();
    if (pages.isEmpty()) {
        m_dialogs->warn(this, adding ? tr("There are no selected pages to add to shopping cart.")
                                     : tr("There are no selected pages to remove from shopping cart."));
        return;
    }
    changeShoppingCart(pages, adding);
}

void DocumentWidget::addToShoppingCart()
{
    chooseCartPages(true);
}

void DocumentWidget::removeFromShoppingCart()
{
    chooseCartPages(false);
}

void DocumentWidget::addToShoppingCartCurrentPage()
{
    if (waitForCartSync())
        changeShoppingCart({m_navigator->current()}, true);
}

void DocumentWidget::removeFromShoppingCartCurrentPage()
{
    if (waitForCartSync())
        changeShoppingCart({m_navigator->current()}, false);
}

void DocumentWidget::addToShoppingCartThumbnails()
{
    changeCartSelectedPages(true);
}

void DocumentWidget::removeFromShoppingCartThumbnails()
{
    changeCartSelectedPages(false);
}

void DocumentWidget::shoppingCartPageSyncronizedSucc(int pageNumber, bool)
{
    // A success while nothing is pending is ignored, for example once a failure has already
    // cleared the list.
    if (m_pendingCartPages.isEmpty())
        return;
    m_pendingCartPages.removeOne(pageNumber);
    if (m_pendingCartPages.isEmpty())
        m_toolbars->finishShoppingCartState();
}

void DocumentWidget::shoppingCartPageSyncronizedFail(int, bool)
{
    // One failure ends the whole operation: the pending list is cleared, so later successes hit
    // the early return in the success handler.
    m_pendingCartPages.clear();
    m_toolbars->updateShoppingCartState(ToolbarsManipulator::Failed);
}

void DocumentWidget::shoppingCartChangedForPage(int pageNumber, bool)
{
    if (pageNumber == m_navigator->current())
        refreshShoppingCartControlState();
}

void DocumentWidget::refreshShoppingCartControlState()
{
    Ui::DocumentWidget *ui = m_ui;
    const int page = m_navigator->current();
    // Per-page actions need approved sync, a usable set and no change pending for the current
    // page.
    if (m_syncApproved && m_cart && isUsable(m_cart) && !m_cart->isPending(page)) {
        const bool inCart = m_cart->isMarked(page);
        ui->actionAddToCartCurrentPage->setEnabled(!inCart);
        ui->actionRemoveFromShoppingCartCurrentPage->setEnabled(inCart);
        ui->actionAddToShoppingCart->setEnabled(true);
        ui->actionRemoveFromShoppingCart->setEnabled(true);
        const QList<int> selected = selectedThumbnailPages();
        // The thumbnail actions stay enabled unless every selected page already has the state they
        // would set.
        ui->actionAddToCartThumbnails->setEnabled(!m_cart->allInState(selected, true));
        ui->actionRemoveFromShoppingCartThumbnails->setEnabled(!m_cart->allInState(selected, false));
        return;
    }
    // Otherwise the whole-document add and remove stay enabled only when the set is exactly Known
    // (for example while the current page is pending). All per-page and thumbnail actions are
    // disabled.
    const bool known = m_syncApproved && m_cart && m_cart->state() == MarkSet::Known;
    ui->actionAddToShoppingCart->setEnabled(known);
    ui->actionRemoveFromShoppingCart->setEnabled(known);
    for (QAction *action : {ui->actionAddToCartCurrentPage, ui->actionRemoveFromShoppingCartCurrentPage,
                            ui->actionAddToCartThumbnails, ui->actionRemoveFromShoppingCartThumbnails})
        action->setEnabled(false);
}
