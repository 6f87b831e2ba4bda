/*
 * Asks the document interface for the page sizes once, deferred to the event loop after
 * construction, and replaces the default sizes and count with the answer. settled() is emitted
 * once, whether the answer came, failed or was never asked for. fitScale() measures the page
 * through the item's scene transform and the view's viewport transform to find a zoom for width or
 * whole-page fit.
 */
#include "viewer/pagegeometry.h"

#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/webapiprotocolreply.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

PageGeometry::PageGeometry(const QUrl &url, int pagesCount, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_url(url), m_network(network), m_pagesCount(pagesCount)
{
    // Deferred with a zero timer, so connections made right after construction still receive
    // sizesArrived() and settled().
    QTimer::singleShot(0, this, &PageGeometry::requestPageSizes);
}

PageGeometry::~PageGeometry()
{
    if (m_request) {
        // The reply lives on until deleteLater() runs, so its finished signal must no longer reach
        // this object.
        disconnect(m_request, nullptr, this, nullptr);
        m_request->deleteLater();
    }
}

void PageGeometry::requestPageSizes()
{
    // The slot is public; repeated calls do nothing, so the sizes are asked for at most once.
    if (m_requested)
        return;
    m_requested = true;
    if (!m_network || !m_url.isValid() || m_url.isEmpty()) {
        settle();
        return;
    }
    WebApiProtocolReply *request = DocumentApi::send(m_network, DocumentApi::pageSizes(m_url));
    m_request = request;
    connect(request, &WebApiProtocolReply::finished, this, [this, request] { acceptPageSizes(request); });
}

void PageGeometry::acceptPageSizes(WebApiProtocolReply *request)
{
    if (request != m_request)
        return;
    m_request = nullptr;
    request->deleteLater();
    QNetworkReply *reply = request->reply();
    // An error or a missing reply gives an empty list, which keeps the default sizes and count but
    // still settles.
    const QList<PageSizeEntry> sizes = request->error() == QNetworkReply::NoError && reply
                                           ? parsePageSizes(reply->readAll())
                                           : QList<PageSizeEntry>();
    if (!sizes.isEmpty()) {
        emit sizesAboutToArrive();
        m_sizes.clear();
        for (const PageSizeEntry &entry : sizes)
            m_sizes.insert(int(entry.page), QSizeF(entry.width, entry.height));
        // The count becomes the number of distinct pages answered; a page listed twice keeps its
        // last size.
        m_pagesCount = m_sizes.size();
        emit sizesArrived();
    }
    settle();
}

void PageGeometry::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    emit settled();
}

qreal PageGeometry::fitScale(int page, qreal dpi, const QGraphicsView *view, QGraphicsPixmapItem *pageItem,
                             PageFit fit) const
{
    return fitScale(view, pageItem, pixelSize(page, dpi), fit);
}

qreal PageGeometry::fitScale(const QGraphicsView *view, QGraphicsPixmapItem *pageItem, QSizeF pagePixels,
                             PageFit fit)
{
    const int width = int(pagePixels.width());
    const int height = int(pagePixels.height());
    if (fit == PageFit::None || width <= 0 || height <= 0)
        return 0;

    const qreal scale = pageItem->scale();
    // Measured at scale 1 so the result is an absolute zoom, not one relative to the current zoom;
    // the item's other transforms, such as a turn, still apply. The scale is restored right after.
    pageItem->setScale(1);
    const QRectF inScene = pageItem->mapRectToScene(QRectF(0, 0, width, height));
    // In floating point: the integer polygon of mapFromScene() would add a pixel to each extent.
    const QRectF inView = view->viewportTransform().mapRect(inScene);
    pageItem->setScale(scale);
    if (inView.width() <= 0 || inView.height() <= 0)
        return 0;

    if (fit == PageFit::Width) {
        qreal available = view->viewport()->width();
        // A page that comes out taller than the view brings the vertical scroll bar, which takes
        // its width from the viewport: fit into what is left, or a horizontal bar follows.
        const QScrollBar *bar = view->verticalScrollBar();
        // Example: viewport 800 x 600, page in view 1000 x 1500: 1500 * 795 / 1000 = 1192.5 > 600,
        // so the bar's extent is taken off before dividing.
        if (!bar->isVisible() && view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
            inView.height() * (available - 5) / inView.width() > view->viewport()->height())
            available -= view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
        return (available - 5) / inView.width();
    }
    // Whole-page fit uses the view widget's size with a 10 px margin: view 810 x 610, page 400 x
    // 600 gives min(2, 1) = 1.
    return qMin((view->width() - 10) / inView.width(), (view->height() - 10) / inView.height());
}
