/*
 * Keeps the bookmark actions in step with the mark set for the current page, and changes bookmarks
 * through that set. Adding first asks the reader for a comment in a dialog, removing changes the
 * set at once, and the toggle picks between the two by whether the current page is marked. Every
 * change ends with refreshControls, which shows either add or remove, checks the toggle and swaps
 * its icon. While the page's change is pending, or the marks are not usable, the toggle and the
 * thumbnail actions stay disabled.
 */
#include "viewer/bookmarkscontroller.h"

#include "document/marks/markset.h"
#include "viewer/viewerdialogs.h"

#include <QAction>
#include <QIcon>

BookmarksController::BookmarksController(MarkRegistry *registry, const QUrl &url,
                                         QNetworkAccessManager *network, Navigator *navigator,
                                         const BookmarkActions &actions, QWidget *window, QObject *parent)
    : MarksController(registry, url, network, navigator, tr("Synchronizing bookmarks, please wait..."),
                      window, parent),
      m_actions(actions)
{
    // refreshControls shows the page's state through setChecked, which only has an effect on a
    // checkable action.
    m_actions.toggle->setCheckable(true);
    // Off until the marks are known; the page's own actions then follow its bookmark.
    for (QAction *action : {m_actions.toggle, m_actions.add, m_actions.remove, m_actions.addThumbnail,
                            m_actions.removeThumbnail})
        action->setEnabled(false);
    refreshControls();
}

void BookmarksController::addBookmark(int page)
{
    // Page numbers start at 1, and the set is only changed once waitForRead returns true.
    if (page < 1 || !waitForRead())
        return;
    QString comment;
    // If the controller is destroyed while the comment dialog is open, this pointer becomes null
    // and the method returns before touching any member.
    QPointer<BookmarksController> self(this);
    // The local shared pointer keeps the dialogs object alive for the whole call, even if the
    // controller goes away meanwhile.
    const std::shared_ptr<ViewerDialogs> dialogs = this->dialogs();
    const bool accepted =
        dialogs->askComment(window(), tr("Adding a bookmark"), tr("Enter a bookmark comment:"), &comment);
    if (!self)
        return;
    // A cancelled dialog changes nothing, but the controls are still refreshed.
    if (accepted && marks())
        marks()->change({page}, true, comment);
    refreshControls();
}

void BookmarksController::removeBookmark(int page)
{
    if (page < 1 || !waitForRead())
        return;
    marks()->change({page}, false);
    refreshControls();
}

void BookmarksController::toggleCurrentPage()
{
    const int page = currentPage();
    // With no mark set yet, the toggle falls through to addBookmark.
    if (marks() && marks()->isMarked(page))
        removeBookmark(page);
    else
        addBookmark(page);
}

void BookmarksController::refreshControls()
{
    QAction *toggle = m_actions.toggle;
    const int page = currentPage();
    auto showToggle = [toggle](bool enabled, bool checked) {
        toggle->setEnabled(enabled);
        toggle->setChecked(checked);
        toggle->setIcon(QIcon(checked ? QStringLiteral(":/icons/actions/RemoveBookmark.png")
                                      : QStringLiteral(":/icons/actions/AddBookmark.png")));
    };
    if (isUsable()) {
        const bool marked = marks()->isMarked(page);
        toggle->setToolTip(marked ? tr("Remove bookmark") : tr("Add bookmark"));
        // The page's own change is still running: add and remove are hidden and the toggle is
        // disabled, but it still shows the page's current state.
        if (!marks()->isPending(page)) {
            m_actions.add->setVisible(!marked);
            m_actions.remove->setVisible(marked);
            m_actions.add->setEnabled(!marked);
            m_actions.remove->setEnabled(marked);
            showToggle(true, marked);
            m_actions.addThumbnail->setEnabled(!marked);
            m_actions.removeThumbnail->setEnabled(marked);
            return;
        }
        m_actions.add->setVisible(false);
        m_actions.remove->setVisible(false);
        showToggle(false, marked);
    } else {
        toggle->setToolTip(tr("Add bookmark"));
        m_actions.add->setVisible(false);
        m_actions.remove->setVisible(false);
        showToggle(false, false);
    }
    // Reached when the page is pending or the marks are unusable; the thumbnail actions are off in
    // both cases.
    m_actions.addThumbnail->setEnabled(false);
    m_actions.removeThumbnail->setEnabled(false);
}
