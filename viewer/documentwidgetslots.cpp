// The slots a store page's script may call (the actions reach most of them too), each handed to
// the controller that does the job.
#include "viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "viewer/bookmarkscontroller.h"
#include "viewer/cartcontroller.h"
#include "viewer/continuousview.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageorders.h"
#include "viewer/sessionkeeper.h"
#include "viewer/textsearch.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/viewerlayout.h"

// Each slot hands its call to the controller that owns the job: the page and its zoom, turn and
// refit go to PageDisplay in the single layout and to ContinuousView in the continuous ones,
// checked through m_mode at each call. Bookmarks and cart calls go to their marks controllers,
// print and copy to PageOrders, and search calls to TextSearch with the form's search text or
// result index. The fit passed on is always read back from the checked zoom action, so both views
// follow the same toolbar state.
void DocumentWidget::setPagesCount(int pages)
{
    m_geometry->setPagesCount(pages);
}

void DocumentWidget::showSearchPanel()
{
    m_ui->toolButtonHidePanel->setChecked(true);
    m_ui->toolBox->setCurrentWidget(m_ui->pageSearch);
    m_ui->lineEditSearch->setFocus();
}

void DocumentWidget::queryVisibleThumbnails()
{
    m_strip->queryVisibleThumbnails();
}

void DocumentWidget::createSessionCheckRequest()
{
    m_session->check();
}

void DocumentWidget::applyGlobalSyncEvent(bool syncApproved)
{
    // Without ordering rights the sync approval is ignored, and neither marks controller changes.
    if (!m_parameters.orderAllowed)
        return;
    // Bookmarks and cart receive the same approval, so their controls stay in step.
    m_bookmarks->setApproved(syncApproved);
    m_cart->setApproved(syncApproved);
}

void DocumentWidget::setShownInTab(bool shown)
{
    // The flag is kept here as well as passed on, so that both controllers know whether their tab
    // is in front.
    m_shownInTab = shown;
    m_bookmarks->setShownInTab(shown);
    m_cart->setShownInTab(shown);
}

void DocumentWidget::refreshBookmarksControlState()
{
    m_bookmarks->refreshControls();
}

void DocumentWidget::bookmarkChangedForPage(int pageNumber, bool)
{
    // Only the page number is passed on; the state argument is dropped, as in the other cart
    // callbacks below.
    m_bookmarks->markChanged(pageNumber);
}

void DocumentWidget::shoppingCartPageSyncronizedSucc(int pageNumber, bool)
{
    m_cart->confirmPage(pageNumber);
}

void DocumentWidget::shoppingCartPageSyncronizedFail(int, bool)
{
    // A failed sync names no page to the controller; failChange() takes no arguments.
    m_cart->failChange();
}

void DocumentWidget::shoppingCartChangedForPage(int pageNumber, bool)
{
    m_cart->markChanged(pageNumber);
}

void DocumentWidget::refreshShoppingCartControlState()
{
    m_cart->refreshControls();
}

void DocumentWidget::addToShoppingCartThumbnails()
{
    // Three scopes exist for each cart and order action: Thumbnails means the pages selected in
    // the strip, CurrentPage the navigator's page, and the plain name the chosen pages.
    m_cart->changeSelectedPages(true);
}

void DocumentWidget::addToShoppingCartCurrentPage()
{
    m_cart->changeCurrentPage(true);
}

void DocumentWidget::addToShoppingCart()
{
    m_cart->changeChosenPages(true);
}

void DocumentWidget::removeFromShoppingCart()
{
    m_cart->changeChosenPages(false);
}

void DocumentWidget::removeFromShoppingCartCurrentPage()
{
    m_cart->changeCurrentPage(false);
}

void DocumentWidget::removeFromShoppingCartThumbnails()
{
    m_cart->changeSelectedPages(false);
}

void DocumentWidget::addToBookmarksThumbnails()
{
    // The strip's current thumbnail is used here, which need not be the page in view.
    m_bookmarks->addBookmark(m_strip->currentPage());
}

void DocumentWidget::removeFromBookmarksThumbnails()
{
    m_bookmarks->removeBookmark(m_strip->currentPage());
}

void DocumentWidget::addToBookmarks()
{
    m_bookmarks->addBookmark(m_navigator->current());
}

void DocumentWidget::removeFromBookmarks()
{
    m_bookmarks->removeBookmark(m_navigator->current());
}

void DocumentWidget::toggleBookmark()
{
    m_bookmarks->toggleCurrentPage();
}

void DocumentWidget::changePage()
{
    // The continuous view reloads its current page rather than turning to a new one.
    if (m_mode == ViewMode::Single)
        m_display->changePage();
    else
        m_continuous->reloadCurrentPage();
}

void DocumentWidget::updateScale()
{
    if (m_mode == ViewMode::Single)
        m_display->updateScale();
    else
        m_continuous->setFit(checkedFit());
}

void DocumentWidget::updateScaleByToggle(bool)
{
    // Whichever of the fit actions toggled, the fit is the one of the checked action.
    if (m_mode == ViewMode::Single)
        m_display->setFit(checkedFit());
    else
        m_continuous->setFit(checkedFit());
}

void DocumentWidget::refreshScaleOnRecieveNewSize()
{
    // After new page sizes arrive, the single page refits while the continuous view lays out all
    // its pages again.
    if (m_mode == ViewMode::Single)
        m_display->refitForNewSizes();
    else
        m_continuous->relayout();
    // The thumbnail rows may have changed size, so the visible ones are asked for again.
    m_strip->queryVisibleThumbnails();
}

void DocumentWidget::showDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // Download progress reaches only PageDisplay, whatever the layout.
    m_display->showDownloadProgress(bytesReceived, bytesTotal);
}

void DocumentWidget::invert()
{
    // Both views are set whatever the layout, so the hidden one already matches when the layout
    // changes.
    m_display->setInverted(m_ui->actionInvert->isChecked());
    m_continuous->setInverted(m_ui->actionInvert->isChecked());
}

void DocumentWidget::rotateLeft()
{
    if (m_mode == ViewMode::Single)
        m_display->rotateLeft();
    else
        m_continuous->rotateLeft();
}

void DocumentWidget::rotateRight()
{
    if (m_mode == ViewMode::Single)
        m_display->rotateRight();
    else
        m_continuous->rotateRight();
}

void DocumentWidget::scaleHighlightItemGroup()
{
    // Highlight scaling and the thumbnail rectangle below go to PageDisplay alone, even in the
    // continuous layouts.
    m_display->scaleHighlights();
}

void DocumentWidget::navigateThroughThumbnail()
{
    m_strip->goToCurrentThumbnail();
}

void DocumentWidget::updateThumbnailRectangle()
{
    m_display->updateThumbnailRectangle();
}

void DocumentWidget::inboxThumbnailModelError(int pageNumber, QNetworkReply *reply)
{
    m_strip->checkThumbnailError(pageNumber, reply);
}

void DocumentWidget::print()
{
    m_orders->orderChosenPages(PageOrders::Print);
}

void DocumentWidget::copy()
{
    m_orders->orderChosenPages(PageOrders::Copy);
}

void DocumentWidget::printCurrentPage()
{
    m_orders->orderCurrentPage(PageOrders::Print);
}

void DocumentWidget::copyCurrentPage()
{
    m_orders->orderCurrentPage(PageOrders::Copy);
}

void DocumentWidget::printThumbnails()
{
    m_orders->orderSelectedPages(PageOrders::Print);
}

void DocumentWidget::copyThumbnails()
{
    m_orders->orderSelectedPages(PageOrders::Copy);
}

void DocumentWidget::search()
{
    m_search->search(m_ui->lineEditSearch->text());
}

void DocumentWidget::cancelSearch()
{
    m_search->cancel();
    // A running search gives the controls back when its abort has ended.
    m_ui->pushButtonCancelSearch->setEnabled(false);
}

void DocumentWidget::clearSearchHighlight()
{
    m_search->clearHighlights();
}

void DocumentWidget::requestSearchResultHighlight()
{
    m_search->requestHighlights();
}

void DocumentWidget::navigateThroughSearchResult()
{
    // The result to go to is the row selected in the result tree.
    m_search->goToResult(m_ui->treeViewSearchResult->currentIndex());
}
