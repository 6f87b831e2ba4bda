/*
 * Changes the shopping-cart marks for sets of pages and keeps the popup and the cart actions in
 * step. Three entry points choose the pages: a dialog that asks for them, the current page, or the
 * thumbnail strip's selection. All three go through change, which hands every page to the mark set
 * in one call. The pages of an accepted change wait in m_pendingPages. Each changeSucceeded
 * removes one entry, and the popup finishes when the list is empty, while changeFailed empties the
 * list and shows the failure. refreshControls enables the current-page and selection actions only
 * while the marks are usable and the current page has no pending change.
 */
#include "viewer/cartcontroller.h"

#include "document/marks/markset.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"
#include "viewer/viewerdialogs.h"

#include <QAction>

CartController::CartController(MarkRegistry *registry, const QUrl &url, QNetworkAccessManager *network,
                               Navigator *navigator, PageGeometry *geometry, ThumbnailStrip *strip,
                               ToolbarsManipulator *popup, const CartActions &actions, QWidget *window,
                               QObject *parent)
    : MarksController(registry, url, network, navigator, tr("Synchronizing shopping cart, please wait..."),
                      window, parent),
      m_geometry(geometry), m_strip(strip), m_popup(popup), m_actions(actions)
{
    // The signals are connected only when a mark set exists at construction; without one,
    // confirmPage and failChange are never called from a set.
    if (MarkSet *set = marks()) {
        connect(set, &MarkSet::changeFailed, this, &CartController::failChange);
        connect(set, &MarkSet::changeSucceeded, this, &CartController::confirmPage);
    }
    refreshControls();
}

void CartController::changeChosenPages(bool adding)
{
    if (!waitForRead())
        return;
    // The guard detects that the controller was destroyed while the modal page dialog was open.
    QPointer<CartController> self(this);
    const std::shared_ptr<ViewerDialogs> dialogs = this->dialogs();
    // The range runs from 1 to the page count, and is 1..1 when the count is unknown or below 1
    // (for example -1).
    const QList<int> pages = dialogs->choosePages(window(),
                                                  adding ? tr("Select pages to add to shopping cart")
                                                         : tr("Select pages to remove from shopping cart"),
                                                  1, qMax(1, m_geometry->pagesCount()));
    // A cancelled or empty choice changes nothing.
    if (!self || pages.isEmpty())
        return;
    change(pages, adding);
}

void CartController::changeCurrentPage(bool adding)
{
    if (waitForRead())
        change({currentPage()}, adding);
}

void CartController::changeSelectedPages(bool adding)
{
    if (!waitForRead())
        return;
    const QList<int> pages = m_strip->selectedPages();
    if (pages.isEmpty()) {
        dialogs()->warn(window(), adding ? tr("There are no selected pages to add to shopping cart.")
                                         : tr("There are no selected pages to remove from shopping cart."));
        return;
    }
    change(pages, adding);
}

void CartController::change(const QList<int> &pages, bool adding)
{
    MarkSet *set = marks();
    if (!set)
        return;
    const int working = adding ? ToolbarsManipulator::Adding : ToolbarsManipulator::Removing;
    // The popup goes through the working state and then straight to finished, so the reader sees
    // the same ending as for a real change.
    if (set->allInState(pages, adding)) {
        // Nothing to change: the popup says it is done.
        m_popup->updateShoppingCartState(working);
        m_popup->finishShoppingCartState();
    } else if (set->change(pages, adding)) {
        // Entries are appended without removing duplicates. Changing {2,5} twice gives [2,5,2,5],
        // so four successes are needed before the popup finishes.
        m_pendingPages.append(pages);
        m_popup->updateShoppingCartState(working);
        refreshControls();
    } else {
        // A refused change leaves the pending list as it was.
        m_popup->updateShoppingCartState(ToolbarsManipulator::Failed);
    }
}

void CartController::confirmPage(int page)
{
    // When no pages are waiting, a success does not touch the popup.
    if (m_pendingPages.isEmpty())
        return;
    // removeOne drops a single entry: [2,5] becomes [5] after page 2, and the popup finishes only
    // once page 5 is confirmed too. A page that is not in the list changes nothing.
    m_pendingPages.removeOne(page);
    if (m_pendingPages.isEmpty())
        m_popup->finishShoppingCartState();
}

void CartController::failChange()
{
    // After a failure, later successes find an empty list and no longer finish the popup.
    m_pendingPages.clear();
    m_popup->updateShoppingCartState(ToolbarsManipulator::Failed);
}

void CartController::refreshControls()
{
    const int page = currentPage();
    if (isUsable() && !marks()->isPending(page)) {
        const bool inCart = marks()->isMarked(page);
        m_actions.addCurrent->setEnabled(!inCart);
        m_actions.removeCurrent->setEnabled(inCart);
        m_actions.add->setEnabled(true);
        m_actions.remove->setEnabled(true);
        // Each selection action is enabled while at least one selected page is not yet in that
        // action's target state.
        const QList<int> selected = m_strip->selectedPages();
        m_actions.addSelected->setEnabled(!marks()->allInState(selected, true));
        m_actions.removeSelected->setEnabled(!marks()->allInState(selected, false));
        return;
    }
    // Marks that are known but not usable still allow the dialog-based add and remove.
    const bool known = isKnown();
    m_actions.add->setEnabled(known);
    m_actions.remove->setEnabled(known);
    for (QAction *action :
         {m_actions.addCurrent, m_actions.removeCurrent, m_actions.addSelected, m_actions.removeSelected})
        action->setEnabled(false);
}
