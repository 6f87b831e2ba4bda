/*
 * Ties the continuous layout and its pictures to a graphics view, the navigator's current page and
 * the scaler's zoom. Changes to the layout (activation, facing pages, turns, fits, resizes, page
 * sizes that have come in) go through refit or relayout. Relayout rebuilds the slots when the page
 * count changes, places them at the view's resolution, and scrolls to keep either the current
 * page's top or the point under an anchor in place. Every scroll then runs updateVisiblePages,
 * which asks for the pages near the view, announces the pages in view, moves the current page with
 * the middle of the view and updates the thumbnail outline. m_scrolling silences the scroll bars
 * while the code moves them, and m_pinned chooses between the two ways of keeping the place.
 */
#include "viewer/continuousview.h"

#include "viewer/continuouslayout.h"
#include "viewer/continuouspictures.h"
#include "viewer/navigator.h"
#include "viewer/scaler.h"
#include "viewer/textsearch.h"

#include <QGraphicsView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Pictures farther than this many screens from the view are released.
constexpr qreal KeptScreens = 3;

} // namespace

ContinuousView::ContinuousView(QGraphicsView *view, const QUrl &url, QNetworkAccessManager *network,
                               PageGeometry *geometry, ThumbnailFetcher *thumbnails, Navigator *navigator,
                               Scaler *scaler, QObject *parent)
    : QObject(parent), m_view(view), m_layout(new ContinuousLayout(view, geometry, this)),
      m_pictures(new ContinuousPictures(m_layout, view, url, network, thumbnails, this)),
      m_geometry(geometry), m_navigator(navigator), m_scaler(scaler), m_fitTimer(new QTimer(this))
{
    // A scene narrower than the viewport is centred, and a shorter one stays at the top.
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Always shown, so the viewport's width does not change as the scene grows taller than it.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setFocusPolicy(Qt::StrongFocus);
    // Keys reach the view itself, while wheel and resize events reach its viewport; the filter
    // tells them apart by the watched object.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    connect(m_pictures, &ContinuousPictures::pageAnswered, this, &ContinuousView::pageAnswered);
    connect(m_pictures, &ContinuousPictures::pageFailed, this, &ContinuousView::pageFailed);
    // The outline's visibility depends on whether the current page failed, so a failure updates
    // it.
    connect(m_pictures, &ContinuousPictures::pageFailed, this, &ContinuousView::updateOutline);
    connect(m_pictures, &ContinuousPictures::pageDisplayed, this, &ContinuousView::pageDisplayed);
    connect(m_pictures, &ContinuousPictures::pageDisplayFailed, this, &ContinuousView::pageDisplayFailed);

    m_fitTimer->setSingleShot(true);
    // Single shot with no delay: several resizes before the event loop returns restart it and lead
    // to one relayout. Unlike refit, it leaves m_pinned as it is.
    m_fitTimer->setInterval(0);
    // The pages near the view are asked for once the page sizes have laid them out.
    connect(m_geometry, &PageGeometry::settled, this, [this] {
        if (m_active)
            refit();
    });
    connect(m_fitTimer, &QTimer::timeout, this, [this] {
        if (m_fit != PageFit::None)
            applyFit();
        relayout();
    });
    for (QScrollBar *bar : {m_view->verticalScrollBar(), m_view->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // A layout or a jump under way asks for the pages once it is done.
            if (m_scrolling)
                return;
            m_pinned = false;
            updateVisiblePages();
        });
    }
}

ContinuousView::~ContinuousView()
{
    // The pictures' requests go before the scene of their slots.
    delete m_pictures;
}

qreal ContinuousView::logicalDpi() const
{
    return m_view->logicalDpiX();
}

qreal ContinuousView::viewDpi() const
{
    return logicalDpi() * m_scaler->value();
}

int ContinuousView::pagesCount() const
{
    // At least 1, and the larger of the navigator's and the geometry's counts, so there are slots
    // before the page sizes are known.
    return qMax(1, qMax(m_navigator->max(), m_geometry->pagesCount()));
}

bool ContinuousView::isFacing() const
{
    return m_layout->isFacing();
}

int ContinuousView::quarterTurns() const
{
    return m_layout->quarterTurns();
}

QRectF ContinuousView::pageRect(int page) const
{
    return m_layout->pageRect(page);
}

bool ContinuousView::hasPicture(int page) const
{
    return m_pictures->hasPicture(page);
}

QList<int> ContinuousView::pagesLoading() const
{
    return m_pictures->pagesLoading();
}

QImage ContinuousView::picture(int page) const
{
    return m_pictures->picture(page);
}

QGraphicsItemGroup *ContinuousView::pageHighlights(int page) const
{
    return m_layout->highlights(page);
}

int ContinuousView::pageAt(QPointF point) const
{
    return m_layout->pageAt(point);
}

int ContinuousView::pageInMiddle() const
{
    return pageAt(m_view->mapToScene(m_view->viewport()->rect().center()));
}

// --- layout -------------------------------------------------------------------------------------------

void ContinuousView::setActive(bool active, bool pageShown)
{
    // Deactivating clears the requests and pictures but keeps the slots. Reactivating rebuilds the
    // slots only if the page count has changed, and the -1 outline state forces the next
    // updateOutline to announce whether the outline is shown.
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_pictures->clear();
        m_pagesInView.clear();
        return;
    }
    // A page the single page has shown is not a new navigation.
    m_announcedPage = pageShown ? m_navigator->current() : -1;
    m_outlineShown = -1;
    buildSlots();
    refit();
}

void ContinuousView::refit()
{
    // The page in the middle stays where the reader is while the pages change size.
    m_pinned = true;
    // The zoom is settled before the slots are placed at the view's resolution.
    if (m_fit != PageFit::None)
        applyFit();
    relayout();
}

void ContinuousView::setFacing(bool facing)
{
    if (facing == m_layout->isFacing())
        return;
    m_layout->setFacing(facing);
    if (!m_active)
        return;
    refit();
}

bool ContinuousView::buildSlots()
{
    const int count = pagesCount();
    // Returns true only when the page count changed, and then the picture states are reset with
    // the slots so that both cover the same pages.
    if (count == m_layout->count())
        return false;
    m_layout->build(count);
    m_pictures->reset(count);
    // The new slots show no hits yet.
    m_pagesInView.clear();
    return true;
}

void ContinuousView::relayout()
{
    if (m_hasZoomAnchor) {
        m_hasZoomAnchor = false;
        relayoutAround(m_zoomAnchor);
        return;
    }
    relayoutAround(QRectF(m_view->viewport()->rect()).center());
}

void ContinuousView::relayoutAround(QPointF viewAnchor)
{
    if (!m_active)
        return;
    // Without slots, pageAt gives -1 and its rectangle is empty, so the fraction stays at zero and
    // the current page's top is used below.
    const int anchorPage = pageAt(m_view->mapToScene(viewAnchor.toPoint()));
    QPointF fraction;
    const QRectF anchorRect = m_layout->pageRect(anchorPage);
    if (!anchorRect.isEmpty()) {
        const QPointF point = m_view->mapToScene(viewAnchor.toPoint());
        // The anchor as fractions of its page: a point at y 300 on a page spanning 100 to 900 lies
        // at 0.25, and after a zoom that makes the page span 200 to 1800 it is put back at 600.
        fraction = QPointF((point.x() - anchorRect.left()) / anchorRect.width(),
                           (point.y() - anchorRect.top()) / anchorRect.height());
    }
    // Built after the fraction is taken, so the fraction is measured on the old slots.
    buildSlots();
    // Placing the slots and setting the bars move the scroll bars; the flag silences their handler
    // so that updateVisiblePages runs once, at the end.
    m_scrolling = true;
    m_layout->place(viewDpi());
    const QRectF rect = m_layout->pageRect(anchorPage);
    if (m_pinned || rect.isEmpty()) {
        scrollToPage(m_navigator->current());
    } else {
        const QPointF point(rect.left() + fraction.x() * rect.width(),
                            rect.top() + fraction.y() * rect.height());
        const QRectF scene = m_view->sceneRect();
        m_view->horizontalScrollBar()->setValue(qRound(point.x() - scene.left() - viewAnchor.x()));
        m_view->verticalScrollBar()->setValue(qRound(point.y() - scene.top() - viewAnchor.y()));
    }
    m_scrolling = false;
    updateVisiblePages();
}

void ContinuousView::setFit(PageFit fit)
{
    // Kept while inactive as well, and applied at the next refit.
    m_fit = fit;
    if (m_active && fit != PageFit::None)
        applyFit();
}

qreal ContinuousView::fitScale(PageFit fit) const
{
    return m_layout->fitScale(m_navigator->current(), pagesCount(), fit, logicalDpi(),
                              m_view->viewport()->size());
}

void ContinuousView::applyFit()
{
    const qreal scale = fitScale(m_fit);
    // A scale of 0 means there is nothing to fit, and the zoom stays.
    if (scale > 0)
        m_scaler->setValue(scale, true);
}

void ContinuousView::setInverted(bool invert)
{
    m_pictures->setInverted(invert);
}

void ContinuousView::setQuarterTurns(int turns)
{
    // The layout normalises the turns to 0..3, so rotating right from 3 gives 0; it returns false
    // when the turn does not change.
    if (!m_layout->setQuarterTurns(turns) || !m_active)
        return;
    refit();
}

void ContinuousView::rotateLeft()
{
    setQuarterTurns(quarterTurns() - 1);
}

void ContinuousView::rotateRight()
{
    setQuarterTurns(quarterTurns() + 1);
}

// --- navigation ---------------------------------------------------------------------------------------

void ContinuousView::showCurrentPage()
{
    if (!m_active)
        return;
    const int page = m_navigator->current();
    if (page < 1)
        return;
    // When the navigator's change came from followMiddlePage, the view stays where the reader
    // scrolled and the page is only announced.
    if (!m_followingScroll) {
        if (buildSlots())
            m_layout->place(viewDpi());
        m_pinned = true;
        m_scrolling = true;
        scrollToPage(page);
        m_scrolling = false;
        updateVisiblePages();
    }
    // Each page is announced once, and the new page's existing picture or failure is reported with
    // it.
    if (page == m_announcedPage)
        return;
    m_announcedPage = page;
    emit pageNavigated(page);
    if (m_pictures->hasPicture(page))
        emit pageAnswered(page);
    else if (m_pictures->hasFailed(page))
        emit pageFailed(page);
    emit pageChanged(page);
}

void ContinuousView::scrollToPage(int page)
{
    const QRectF rect = m_layout->pageRect(page);
    if (rect.isEmpty())
        return;
    const QRectF scene = m_view->sceneRect();
    const int viewportWidth = m_view->viewport()->width();
    // When the page and its two gaps fit, it is centred; otherwise its left edge sits one gap in.
    // With a viewport 1000 pixels wide, a page 600 wide needs 616 and is centred.
    const qreal x =
        rect.width() + 2 * Gap <= viewportWidth ? rect.center().x() - viewportWidth / 2.0 : rect.left() - Gap;
    // Bar values count from the scene rectangle's left and top edges, hence the subtraction.
    m_view->horizontalScrollBar()->setValue(qRound(x - scene.left()));
    m_view->verticalScrollBar()->setValue(qRound(rect.top() - Gap - scene.top()));
}

void ContinuousView::scrollBy(int dy)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->value() + dy);
}

void ContinuousView::followMiddlePage()
{
    // Only the reader's scrolling moves the current page: after a jump the page's top is in view
    // even when the middle of the view shows the page after it.
    if (m_scrolling || m_pinned || m_layout->count() == 0)
        return;
    const int page = pageInMiddle();
    if (page < 1 || page == m_navigator->current())
        return;
    // The flag stays set for the duration of setCurrent so that showCurrentPage does not scroll
    // during this change.
    m_followingScroll = true;
    m_navigator->setCurrent(page);
    m_followingScroll = false;
}

// --- pictures -----------------------------------------------------------------------------------------

void ContinuousView::updateVisiblePages()
{
    if (!m_active || m_layout->count() == 0)
        return;
    // The slots sit at the first page's size until the geometry has settled.
    if (!m_geometry->isSettled()) {
        // Until the page sizes are in, every slot has a stand-in size: the pages near the view are
        // others than once the sizes have laid them out. Only the current page is sure to be
        // wanted.
        m_pictures->requestPage(m_navigator->current(), viewDpi());
        return;
    }
    const QRectF visible = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    const QRectF scene = m_view->sceneRect();
    const qreal screen = qMax<qreal>(1, visible.height());
    // One screen read ahead above and below, at the whole width of the pages.
    const QRectF ahead(scene.left(), visible.top() - screen, scene.width(), visible.height() + 2 * screen);
    const QRectF kept(scene.left(), visible.top() - KeptScreens * screen, scene.width(),
                      visible.height() + 2 * KeptScreens * screen);
    m_pictures->update(visible, ahead, kept, viewDpi());
    const QList<int> inView = m_layout->pagesIn(visible);
    // Announced only when the list of pages in view changes.
    if (inView != m_pagesInView) {
        m_pagesInView = inView;
        emit pagesInViewChanged(inView);
    }
    followMiddlePage();
    updateOutline();
}

void ContinuousView::updateOutline()
{
    if (!m_active)
        return;
    const int page = m_navigator->current();
    const bool shown = !m_pictures->hasFailed(page);
    // Starts at -1, so the first call after activation always emits.
    if (int(shown) != m_outlineShown) {
        m_outlineShown = shown;
        emit thumbnailOutlineShown(shown);
    }
    const QRectF part =
        m_layout->pagePart(page, m_view->mapToScene(m_view->viewport()->rect()).boundingRect());
    if (part != m_outline) {
        m_outline = part;
        emit thumbnailOutline(part);
    }
}

qint64 ContinuousView::releasePictures()
{
    if (!m_active)
        return 0;
    // Gives 0 while inactive; otherwise the bytes of the pictures released.
    return m_pictures->releaseOutside(m_view->mapToScene(m_view->viewport()->rect()).boundingRect());
}

void ContinuousView::reloadCurrentPage()
{
    const int page = m_navigator->current();
    if (!m_active || m_layout->pageRect(page).isEmpty())
        return;
    // A retry counts as a navigation to the page, as in the single page.
    m_announcedPage = -1;
    emit pageNavigated(page);
    // Marked as announced after the signal, so a later showCurrentPage for this page emits nothing
    // more.
    m_announcedPage = page;
    m_pictures->reload(page, viewDpi());
}

void ContinuousView::showPageHits(int page, const QList<QRectF> &hits)
{
    if (QGraphicsItemGroup *group = m_layout->highlights(page))
        TextSearch::drawHits(group, hits);
}

void ContinuousView::clearPageHits()
{
    for (int page = 1; page <= m_layout->count(); ++page)
        TextSearch::drawHits(m_layout->highlights(page), {});
    // The pages in view are announced again, for the hits of a new search.
    m_pagesInView.clear();
    updateVisiblePages();
}

// --- keys, wheel, resizes -----------------------------------------------------------------------------

bool ContinuousView::eventFilter(QObject *watched, QEvent *event)
{
    // PageUp, PageDown and Space (Shift+Space upwards) are taken here. The keypad modifier is
    // ignored so keypad keys count, and any other modifier leaves the key alone. Accepting the
    // shortcut override makes the key arrive as a key press instead of firing a shortcut. Only the
    // key press scrolls, so each key moves once.
    if (watched == m_view &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        int direction = 0;
        if (modifiers == Qt::NoModifier && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Space))
            direction = 1;
        else if ((modifiers == Qt::NoModifier && key->key() == Qt::Key_PageUp) ||
                 (modifiers == Qt::ShiftModifier && key->key() == Qt::Key_Space))
            direction = -1;
        if (direction != 0) {
            // A screen at a time here, not the page turn of the move actions' keys.
            if (event->type() == QEvent::KeyPress)
                scrollBy(direction * m_view->verticalScrollBar()->pageStep());
            event->accept();
            return true;
        }
    } else if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0) {
                // The anchor is only set while the scaler's value changes, and is cleared
                // afterwards so that no later relayout uses it.
                m_zoomAnchor = wheel->position();
                m_hasZoomAnchor = true;
                m_pinned = false;
                if (delta > 0)
                    m_scaler->increase();
                else
                    m_scaler->decrease();
                m_hasZoomAnchor = false;
            }
            // A Ctrl+wheel is consumed even when it has no vertical delta.
            return true;
        }
    } else if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        if (m_active)
            m_fitTimer->start();
    }
    return QObject::eventFilter(watched, event);
}
