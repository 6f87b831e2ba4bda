#pragma once

#include <QSizeF>

class QGraphicsPixmapItem;
class QGraphicsView;

enum class PageFit
{
    Width,
    Page
};

// The zoom factor at which a page of pagePixels (its size at zoom 1) fills the view's width, or
// fits into the view whole. Measured through the page item and its group, so that a turned page
// is fitted turned. Returns 0 when there is nothing to fit.
qreal fitScale(const QGraphicsView *view, QGraphicsPixmapItem *pageItem, QSizeF pagePixels, PageFit fit);
