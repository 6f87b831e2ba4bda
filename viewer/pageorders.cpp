/*
 * Turns the viewer's three ways of naming pages into one page list and passes it to order(), which
 * hands it to the desk's printPrivate() or copyPrivate(). The three ways are a range asked through
 * the desk's dialogs, the current page and the selected thumbnails.
 */
#include "viewer/pageorders.h"

#include "operations/orderdesk.h"
#include "operations/taskdialogs.h"
#include "viewer/navigator.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/viewerdialogs.h"

PageOrders::PageOrders(const QUrl &url, OrderDesk *desk, Navigator *navigator, PageGeometry *geometry,
                       ThumbnailStrip *strip, QWidget *window, QObject *parent)
    : QObject(parent), m_url(url), m_desk(desk), m_navigator(navigator), m_geometry(geometry), m_strip(strip),
      m_window(window)
{
}

void PageOrders::order(Kind kind, const QList<int> &pages)
{
    // A desk that has been deleted (the QPointer reads null) or an empty page list orders nothing.
    if (!m_desk || pages.isEmpty())
        return;
    if (kind == Print)
        m_desk->printPrivate(m_url, pages);
    else
        m_desk->copyPrivate(m_url, pages);
}

void PageOrders::orderChosenPages(Kind kind)
{
    // The desk's dialogs ask, so that tests can answer the page question without a window.
    if (!m_desk)
        return;
    // This object may be deleted while the page question is open; the guard then skips the order.
    QPointer<PageOrders> self(this);
    // The range runs from 1 to the page count, or from 1 to 1 when the count is 0.
    const QList<int> pages = m_desk->dialogs()->choosePages(
        m_window, kind == Print ? tr("Select pages to print") : tr("Select pages to copy"), 1,
        qMax(m_geometry->pagesCount(), 1));
    if (self)
        order(kind, pages);
}

void PageOrders::orderCurrentPage(Kind kind)
{
    order(kind, {m_navigator->current()});
}

void PageOrders::orderSelectedPages(Kind kind)
{
    const QList<int> pages = m_strip->selectedPages();
    if (pages.isEmpty()) {
        m_dialogs->warn(m_window, kind == Print ? tr("There are no selected pages to print.")
                                                : tr("There are no selected pages to copy."));
        return;
    }
    order(kind, pages);
}
