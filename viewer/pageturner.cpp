/*
 * Filters the key and wheel events of a page view so that scrolling past the top or bottom edge
 * turns the page through the Navigator, and Ctrl+wheel zooms through the Scaler. A turn records
 * the edge the new page should be scrolled to. applyPendingScroll() applies that edge once the
 * scene rect is updated on the next event-loop pass, and again on every later range change, until
 * the reader's own scrolling clears it.
 */
#include "viewer/pageturner.h"

#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/scaler.h"

#include <QGraphicsView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

PageTurner::PageTurner(QGraphicsView *view, GraphicsViewPrivate *controller, Navigator *navigator,
                       Scaler *scaler, QObject *parent)
    : QObject(parent), m_view(view), m_controller(controller), m_navigator(navigator), m_scaler(scaler)
{
    QScrollBar *bar = view->verticalScrollBar();
    // Each range change, such as the new page's picture arriving, moves the bar back to the
    // pending edge.
    connect(bar, &QAbstractSlider::rangeChanged, this, &PageTurner::applyPendingScroll);
    // actionTriggered() comes from the reader's own scrolling (keys, wheel, the bar), not from setValue().
    connect(bar, &QAbstractSlider::actionTriggered, this, &PageTurner::cancelScroll);
    // Key presses reach the view itself but wheel events reach its viewport, hence the two
    // filters.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

bool PageTurner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_view && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    if (event->type() == QEvent::Wheel && watched == m_view->viewport() &&
        handleWheel(static_cast<QWheelEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

bool PageTurner::handleKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up)
        return turnAtEdge(false);
    if (event->key() == Qt::Key_Down)
        return turnAtEdge(true);
    return false;
}

bool PageTurner::handleWheel(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        if (delta < 1)
            QTimer::singleShot(0, m_scaler, &Scaler::decrease);
        else
            QTimer::singleShot(0, m_scaler, &Scaler::increase);
        // The Ctrl+wheel event is consumed so the view does not scroll as well; the zoom step runs
        // from the event loop after the filter has returned.
        return true;
    }
    if (delta > 0)
        return turnAtEdge(false);
    if (delta < 0)
        return turnAtEdge(true);
    return false;
}

bool PageTurner::turnAtEdge(bool forward)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    if (forward) {
        // A forward turn happens only with the bar at its maximum and before the last page;
        // otherwise the event passes on and the view scrolls as usual.
        if (bar->value() != bar->maximum() || m_navigator->current() >= m_navigator->max())
            return false;
        m_navigator->moveNext();
    } else {
        if (bar->value() != bar->minimum() || m_navigator->current() <= m_navigator->min())
            return false;
        m_navigator->movePrev();
    }
    // Forward shows the new page from its start, backward from its end.
    m_pendingScroll = forward ? PendingScroll::ToStart : PendingScroll::ToEnd;
    QPointer<GraphicsViewPrivate> controller(m_controller);
    // The controller may be deleted before this deferred call runs, hence the guard; the scene
    // rect is updated first so that the range matches the new page.
    QTimer::singleShot(0, this, [this, controller] {
        if (controller)
            controller->updateSceneRect();
        applyPendingScroll();
    });
    return true;
}

void PageTurner::applyPendingScroll()
{
    QScrollBar *bar = m_view->verticalScrollBar();
    if (m_pendingScroll == PendingScroll::ToEnd)
        bar->setValue(bar->maximum());
    else if (m_pendingScroll == PendingScroll::ToStart)
        bar->setValue(bar->minimum());
}
