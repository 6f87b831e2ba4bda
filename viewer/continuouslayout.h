#pragma once

#include "viewer/pagegeometry.h"

#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVector>

class QGraphicsItemGroup;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;

// The scene of the continuous layouts: a slot per page, stacked top to bottom with a small gap,
// alone or in pairs (1-2, 3-4, ...) side by side. Each slot has the page's size from the page
// geometry (the first page's size until the sizes are in), turned with the pages, and holds the
// page's picture (scaled to fill the slot whatever resolution it was rendered at), a text in its
// middle ("Loading...", an error) and the page's search hits in page points.
//
// The slots are placed around x = 0; the view's scene rectangle covers them and the gaps around.
class ContinuousLayout : public QObject
{
    Q_OBJECT

public:
    // The gap between pages and around them, in pixels of the view.
    static constexpr qreal Gap = 8;

    ContinuousLayout(QGraphicsView *view, PageGeometry *geometry, QObject *parent);
    ~ContinuousLayout() override;

    QGraphicsScene *scene() const { return m_scene; }
    int count() const { return m_slots.size(); }
    bool isFacing() const { return m_facing; }
    void setFacing(bool facing) { m_facing = facing; }
    int quarterTurns() const { return m_quarterTurns; }
    // Normalised to 0..3; false when the turn stays.
    bool setQuarterTurns(int turns);

    // Empty slots for count pages in place of the old ones; false when there were as many already.
    bool build(int count);
    // Places the slots for pages shown at dpi (the view's resolution times the zoom).
    void place(qreal dpi);

    // The page's slot in the scene; empty for a page outside the document.
    QRectF pageRect(int page) const;
    // The page whose slot is nearest to a point of the scene (the one under it, if any; the lower
    // page of a tie, such as a point in the gap between a pair); -1 without slots.
    int pageAt(QPointF scenePoint) const;
    // The pages whose slots meet a rectangle of the scene, in ascending order.
    QList<int> pagesIn(const QRectF &sceneRect) const;
    // The zoom at which the page (in pairs: its pair, of a document of pagesCount pages) measured at
    // dpi fills a viewport's width or fits into it whole; 0 when there is nothing to fit.
    qreal fitScale(int page, int pagesCount, PageFit fit, qreal dpi, QSize viewport) const;
    // The part of an unturned page that a rectangle of the scene covers, as fractions of the page.
    QRectF pagePart(int page, const QRectF &sceneRect) const;

    QPixmap pixmap(int page) const;
    // Shows a picture (a null one: none) filling the page's slot.
    void setPixmap(int page, const QPixmap &pixmap);
    // The text in the middle of the page's slot; an empty text hides it.
    void setText(int page, const QString &text);
    // The group that holds the page's search hits, in page points; null outside the document.
    QGraphicsItemGroup *highlights(int page) const;

private:
    struct PageSlot
    {
        QRectF rect;
        QGraphicsRectItem *frame = nullptr;
        QGraphicsPixmapItem *picture = nullptr;
        QGraphicsSimpleTextItem *text = nullptr;
        QGraphicsItemGroup *highlights = nullptr;
    };

    // The page's size in points, or the first page's while the sizes have not given it.
    QSizeF pagePoints(int page) const;
    QSizeF pagePixels(int page, qreal dpi) const;
    // Maps the page's points (unturned) into its slot.
    QTransform pageTransform(int page) const;
    void updateTransforms(int page);
    void centreText(PageSlot &slot);
    PageSlot *slotOf(int page);
    const PageSlot *slotOf(int page) const;

    QGraphicsView *m_view;
    QGraphicsScene *m_scene;
    PageGeometry *m_geometry;
    QVector<PageSlot> m_slots;
    bool m_facing = false;
    int m_quarterTurns = 0;
};
