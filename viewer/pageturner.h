#pragma once

#include <QObject>

class GraphicsViewPrivate;
class Navigator;
class QGraphicsView;
class QKeyEvent;
class QWheelEvent;
class Scaler;

// Keys and the wheel over the page view: Up at the top of a page turns to the end of the previous
// page, Down at the bottom to the start of the next one, and the wheel likewise; Ctrl+wheel zooms
// by one step. The new page's picture may arrive (and change the scroll range) before or after the
// event loop runs, so the scroll position follows the range until the reader scrolls or navigates.
class PageTurner : public QObject
{
    Q_OBJECT

public:
    PageTurner(QGraphicsView *view, GraphicsViewPrivate *controller, Navigator *navigator, Scaler *scaler,
               QObject *parent);

    // Another navigation or zoom: the scroll position no longer follows the range.
    void cancelScroll() { m_pendingScroll = PendingScroll::None; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    bool handleWheel(QWheelEvent *event);
    // Turns a page when the scroll bar is at its edge in that direction.
    bool turnAtEdge(bool forward);
    void applyPendingScroll();

    enum class PendingScroll
    {
        None,
        ToStart,
        ToEnd
    };

    QGraphicsView *m_view;
    GraphicsViewPrivate *m_controller;
    Navigator *m_navigator;
    Scaler *m_scaler;
    PendingScroll m_pendingScroll = PendingScroll::None;
};
