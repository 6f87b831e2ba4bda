/*
 * Connects a list view to the thumbnail model and decides which thumbnails the fetcher downloads
 * or drops. Scrolls and resizes restart a 500 ms single-shot timer. Each time the fetcher frees a
 * slot, a zero-delay timer runs instead, unless the reader scrolled within the last 500 ms. Both
 * timers end in queryVisibleThumbnails. That method finds the rows in view, cancels the ones that
 * left it and requests the new ones, but only after pageShown(). The set of visible rows it stores
 * is what keepWithinBudget and releaseThumbnails protect when they drop cached thumbnails.
 */
#include "viewer/thumbnailstrip.h"

#include "viewer/navigator.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"

#include <QEvent>
#include <QListView>
#include <QNetworkReply>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

ThumbnailStrip::ThumbnailStrip(QListView *list, ThumbnailModel *model, Navigator *navigator, QObject *parent)
    : QObject(parent), m_list(list), m_model(model), m_fetcher(model->fetcher()), m_navigator(navigator),
      m_restTimer(new QTimer(this)), m_slotTimer(new QTimer(this))
{
    // Single shot plus restart on every scroll means the query runs once, 500 ms after the last
    // movement.
    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(500);
    m_slotTimer->setSingleShot(true);
    // A zero interval coalesces several canRequestMore signals in one event loop pass into one
    // query.
    m_slotTimer->setInterval(0);
    connect(m_restTimer, &QTimer::timeout, this, &ThumbnailStrip::queryVisibleThumbnails);
    connect(m_slotTimer, &QTimer::timeout, this, &ThumbnailStrip::queryVisibleThumbnails);

    // The strip becomes the model's owner.
    model->setParent(this);
    list->setModel(model);
    m_fetcher->setPixelRatio(list->devicePixelRatioF());
    connect(list, &QAbstractItemView::activated, this, &ThumbnailStrip::goToCurrentThumbnail);
    // Both pressed and activated navigate, so a single click and the keyboard's activation both go
    // to the page.
    connect(list, &QAbstractItemView::pressed, this, &ThumbnailStrip::goToCurrentThumbnail);
    connect(m_fetcher, &ThumbnailFetcher::outboxProcessError, this, &ThumbnailStrip::checkThumbnailError);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The strip following a navigation is not the reader scrolling: its thumbnails are asked
        // for once the page is shown.
        if (m_following)
            return;
        m_restTimer->start();
        m_lastScroll.start();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, &ThumbnailStrip::requestMoreThumbnails);
    connect(m_fetcher, &ThumbnailFetcher::canRequestMore, this, &ThumbnailStrip::requestMoreThumbnails);
    connect(m_fetcher, &ThumbnailFetcher::canRequestMore, this, &ThumbnailStrip::keepWithinBudget);
    list->installEventFilter(this);
}

QList<int> ThumbnailStrip::selectedPages() const
{
    QList<int> pages;
    if (!m_list->selectionModel())
        return pages;
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes()) {
        if (!pages.contains(index.row() + 1))
            pages << index.row() + 1;
    }
    return pages;
}

int ThumbnailStrip::currentPage() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void ThumbnailStrip::goToCurrentThumbnail()
{
    if (const int page = currentPage())
        m_navigator->setCurrent(page);
}

void ThumbnailStrip::checkThumbnailError(int, QNetworkReply *reply)
{
    // Only status 403 triggers the check; other failures are left to the fetcher.
    if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 403)
        emit sessionCheckNeeded();
}

void ThumbnailStrip::showCurrentPage(int page)
{
    if (page >= 1 && m_list->selectionModel()) {
        // Setting the current index lets the view scroll to it synchronously. The flag keeps that
        // scroll from restarting the rest timer, as it was not the reader's.
        m_following = true;
        // NoUpdate moves the current item without changing the reader's selection.
        m_list->selectionModel()->setCurrentIndex(m_model->index(page - 1), QItemSelectionModel::NoUpdate);
        m_following = false;
    }
    m_model->setOverlayPage(page);
}

bool ThumbnailStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        // A resize changes which rows are in view, so the query waits for the strip to settle like
        // a scroll.
        if (event->type() == QEvent::Resize)
            m_restTimer->start();
        else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && !event->spontaneous())
            QTimer::singleShot(0, this, &ThumbnailStrip::queryVisibleThumbnails);
    }
    // Events are never consumed; the list still gets them.
    return QObject::eventFilter(watched, event);
}

void ThumbnailStrip::pageShown()
{
    m_pageShown = true;
    queryVisibleThumbnails();
}

void ThumbnailStrip::requestMoreThumbnails()
{
    // A slot became free: fill it at once, unless the reader is still scrolling (then the rest
    // timer asks once the strip has come to rest).
    if (!m_lastScroll.isValid() || m_lastScroll.hasExpired(m_restTimer->interval()))
        m_slotTimer->start();
}

void ThumbnailStrip::queryVisibleThumbnails()
{
    // The page the reader waits for comes first.
    if (!m_pageShown)
        return;
    QSet<QModelIndex> visible;
    if (m_list->isVisible() && m_model->rowCount() > 0) {
        const QRect viewport = m_list->viewport()->rect();
        QModelIndex first;
        // The viewport is probed on a 10-pixel grid, as its top-left point can fall in a gap
        // between items.
        for (int y = 0; y < viewport.height() && !first.isValid(); y += 10) {
            for (int x = 0; x < viewport.width() && !first.isValid(); x += 10)
                first = m_list->indexAt(QPoint(x, y));
        }
        if (!first.isValid())
            first = m_model->index(0);
        auto insideShare = [&](const QModelIndex &index) {
            const QRect rect = m_list->visualRect(index);
            const QRect inside = rect.intersected(viewport);
            const qreal area = qreal(rect.width()) * rect.height();
            return area > 0 ? qreal(inside.width()) * inside.height() / area : 0.0;
        };
        int row = first.row();
        // A first row less than a third inside and cut off at the top is skipped. For example, a
        // row 25% visible at the top starts the scan at the next row that shows at least a third.
        if (insideShare(first) <= 1.0 / 3 && m_list->visualRect(first).top() < viewport.top()) {
            while (row + 1 < m_model->rowCount() && insideShare(m_model->index(row)) < 1.0 / 3)
                ++row;
        }
        for (; row < m_model->rowCount(); ++row) {
            const QModelIndex index = m_model->index(row);
            const QRect rect = m_list->visualRect(index);
            if (rect.intersects(viewport))
                visible.insert(index);
            else if (rect.top() > viewport.bottom())
                break;
        }
    }
    for (const QModelIndex &index : qAsConst(m_visible)) {
        // Indexes kept from before a model reset may be invalid or belong to another model, and
        // are not cancelled.
        if (!visible.contains(index) && index.isValid() && index.model() == m_model)
            m_fetcher->cancelThumbnail(index.row() + 1);
    }
    if (m_list->isVisible() && !visible.isEmpty()) {
        QList<QModelIndex> sorted = visible.values();
        // The set has no order, so the rows are sorted to request pages top to bottom.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        for (const QModelIndex &index : qAsConst(sorted)) {
            // The navigator's current page is skipped here.
            if (index.row() + 1 != m_navigator->current())
                m_fetcher->requestThumbnail(index.row() + 1, false);
        }
    }
    m_visible = visible;
}

qint64 ThumbnailStrip::keptThumbnailBytes() const
{
    const qreal ratio = m_fetcher->pixelRatio();
    // With a pixel ratio of 2, the budget is 16 MiB x 4 = 64 MiB.
    return qint64(KeptThumbnailBytes * ratio * ratio);
}

void ThumbnailStrip::keepWithinBudget()
{
    qint64 excess = m_fetcher->thumbnailBytes() - keptThumbnailBytes();
    if (excess <= 0)
        return;
    const int current = m_navigator->current();
    QList<int> pages = m_fetcher->thumbnailPages();
    std::sort(pages.begin(), pages.end(),
              [current](int a, int b) { return qAbs(a - current) > qAbs(b - current); });
    QSet<int> visible;
    for (const QModelIndex &index : qAsConst(m_visible))
        visible.insert(index.row() + 1);
    for (int page : qAsConst(pages)) {
        if (excess <= 0)
            break;
        // Each release subtracts the bytes it actually freed, so the loop stops as soon as the
        // total is within budget.
        if (page != current && !visible.contains(page))
            excess -= m_fetcher->releaseThumbnail(page);
    }
}

quint64 ThumbnailStrip::releaseThumbnails(quint64 wanted, int pagesCount, bool everything)
{
    const int current = m_navigator->current();
    QSet<int> visible;
    for (const QModelIndex &index : qAsConst(m_visible))
        visible.insert(index.row() + 1);
    quint64 freed = 0;
    auto release = [&](int page) {
        // Each attempt is followed by the check, so the current page is skipped but still counts
        // as a try. With wanted = 0, the first call ends the release.
        if (page != current)
            freed += m_fetcher->releaseThumbnail(page);
        return freed >= wanted;
    };
    // The larger count is used, so thumbnails of pages past the model's rows are dropped as well.
    const int count = qMax(pagesCount, m_model->pagesCount());
    bool done = false;
    for (int page = 1; page < current && !done; ++page) {
        if (!visible.contains(page))
            done = release(page);
    }
    for (int page = count; page > current && !done; --page) {
        if (!visible.contains(page))
            done = release(page);
    }
    if (everything) {
        // Pages already dropped in the pass above free nothing again, so this pass in effect
        // reaches the visible ones. Visible pages before the current one are never released.
        for (int page = count; page > current && !done; --page)
            done = release(page);
    }
    return freed;
}
