/*
 * Finds the zoom factor from the page's bounding box as the view shows it at unit item scale, so a
 * turned or grouped page is measured as it appears; width fit keeps 5 pixels of viewport spare,
 * page fit takes the smaller ratio with 10 pixels off each dimension.
 */
#include "document/viewer/pagefit.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>

qreal fitScale(const QGraphicsView *view, QGraphicsPixmapItem *pageItem, QSizeF pagePixels, PageFit fit)
{
    const int width = int(pagePixels.width());
    const int height = int(pagePixels.height());
    if (width <= 0 || height <= 0)
        return 0;

    // The item's own zoom is set to 1 for the measurement and restored right after, so the result
    // does not depend on the current zoom.
    const qreal scale = pageItem->scale();
    pageItem->setScale(1);
    const QRectF inScene = pageItem->mapRectToScene(QRectF(0, 0, width, height));
    // In floating point: the integer polygon of mapFromScene() would add a pixel to each extent.
    const QRectF inView = view->viewportTransform().mapRect(inScene);
    pageItem->setScale(scale);
    if (inView.width() <= 0 || inView.height() <= 0)
        return 0;

    if (fit == PageFit::Width)
        return (view->viewport()->width() - 5) / inView.width();
    return qMin((view->width() - 10) / inView.width(), (view->height() - 10) / inView.height());
}
