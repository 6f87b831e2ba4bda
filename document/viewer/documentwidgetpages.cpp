// Page loading and display of the document widget: the placeholder, the page request at the
// resolution of the view and the zoom, the low-resolution stub from the thumbnail cache, the
// display with its memory safeguard, the error displays, the display statistics and the fit scale.
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/webapiprotocolreply.h"
#include "document/viewer/graphicsviewprivate.h"
#include "document/viewer/navigator.h"
#include "document/viewer/scaler.h"
#include "document/viewer/thumbnailmodel.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTransform>

#include <cmath>
#include <new>

// Debug output is off by default: the category's threshold is warnings, so the qCDebug lines below
// log only when the category is enabled.
Q_LOGGING_CATEGORY(lcPages, "folvane.viewer.pages", QtWarningMsg)

namespace {

// The lowest resolution at which a page is requested for the main view: that of the thumbnails.
constexpr double LowestDpi = ThumbnailModel::ThumbnailDpi;
// The placeholder's pixel budget (64 MB): it covers a page at four times its size on a common screen.
constexpr qreal MaxPlaceholderPixels = 16000000;

// Gives null for a null request or for a reply of another type; callers then fall back to the
// screen resolution and factors of 1.
FolvPageReply *pageReplyOf(WebApiProtocolReply *request)
{
    return request ? qobject_cast<FolvPageReply *>(request->reply()) : nullptr;
}

QString shortened(const QString &message)
{
    // For example, a 100-character message becomes its first 64 characters plus "...", so 67 in
    // all.
    return message.size() > 64 ? message.left(64) + QStringLiteral("...") : message;
}

} // namespace

qreal DocumentWidget::logicalDpi() const
{
    // One resolution for requesting, fitting and the stub, so that a page shown at a zoom factor of
    // 1 covers as many pixels as it was rendered with, and the stub has the size of the page.
    return m_ui->graphicsView->logicalDpiX();
}

QSizeF DocumentWidget::pageSizeInPoints(int page) const
{
    // Asked of the model directly: before the page sizes (and so the rows) are known, every page
    // has the default size.
    return m_thumbnails->pageSize(page);
}

// Works on a QImage copy; the given pixmap is left unchanged, and inverting twice restores the
// colours.
QPixmap DocumentWidget::invertedPixmap(const QPixmap &pixmap) const
{
    QImage image = pixmap.toImage();
    image.invertPixels();
    return QPixmap::fromImage(image);
}

// The item's scale lets a picture rendered at any resolution cover the page's size at the current
// zoom.
void DocumentWidget::showPicture(const QPixmap &picture, qreal scale)
{
    QGraphicsPixmapItem *item = m_view->pageItem();
    item->setScale(scale);
    item->setPixmap(picture);
    // The scene reports the change only from the event loop, two posted events later; until then
    // the view would scroll over the previous picture's rectangle, and a page much larger than
    // the placeholder before it would be drawn from the middle of the view. Whoever looks at the
    // view next (a repaint, a grab, the fit scale, the thumbnail outline) must see this picture.
    m_view->updateSceneRect();
}

// Both navigation and the scaler end up here; the sender tells them apart, and a zoom keeps the
// current picture instead of showing a placeholder.
void DocumentWidget::changePage()
{
    const int page = m_navigator->current();
    qCDebug(lcPages) << "change to page" << page << "at scale" << m_scaler->value();
    if (page < 1)
        return;
    const bool fromScaler = sender() == m_scaler;

    // NoUpdate moves the current thumbnail without touching the selection, which the cart and
    // order actions use.
    m_ui->listViewThumbnails->selectionModel()->setCurrentIndex(m_thumbnails->index(page - 1),
                                                                QItemSelectionModel::NoUpdate);

    const QSizeF points = pageSizeInPoints(page);
    // For example, an A4 page of 595×842 points at zoom 1 and 96 dpi gives a target of about
    // 793×1123 pixels.
    const QSizeF target = points / 72 * m_scaler->value() * logicalDpi();
    if (target.width() < 0 || target.height() < 0)
        return;

    if (fromScaler) {
        emit reloadCurrentPage();
    } else {
        m_navigationCounted = false;
        // A page larger than the budget gets a smaller placeholder, shown enlarged to the page's size.
        const qreal pixels = target.width() * target.height();
        // For example, 8000×6000 pixels (48 million) exceeds the 16 million budget; the
        // enlargement is √3 ≈ 1.732, so a 4619×3464 placeholder is shown at scale 1.732.
        const qreal enlargement = pixels > MaxPlaceholderPixels ? std::sqrt(pixels / MaxPlaceholderPixels) : 1;
        QPixmap placeholder(qMax(1, qRound(target.width() / enlargement)),
                            qMax(1, qRound(target.height() / enlargement)));
        placeholder.fill(Qt::white);
        // The text is drawn only without a thumbnail; with one, the low-resolution stub that
        // queryPage shows replaces the placeholder.
        if (!m_thumbnails->hasThumbnail(page)) {
            QPainter painter(&placeholder);
            QFont font = painter.font();
            font.setPointSize(qMax(1, placeholder.width() / 10));
            painter.setFont(font);
            // Turned against the page, so that the text reads upright on screen.
            const qreal rotation = m_view->pageGroup()->rotation();
            const QPointF centre = QRectF(placeholder.rect()).center();
            painter.translate(centre);
            painter.rotate(-rotation);
            // Rotated by 90°, the box swaps width and height, so the centred text fits the area
            // that is upright on screen.
            const QRectF turned = QTransform().rotate(-rotation).mapRect(QRectF(placeholder.rect()));
            painter.drawText(
                QRectF(-turned.width() / 2, -turned.height() / 2, turned.width(), turned.height()),
                Qt::AlignCenter, tr("Loading..."));
        }
        showPicture(placeholder, enlargement);
        emit queryNewPage();
    }

    m_thumbnails->enableOverlay();
    // Every change starts at the top of the page.
    m_ui->graphicsView->verticalScrollBar()->setValue(m_ui->graphicsView->verticalScrollBar()->minimum());

    // Only navigation refits; a zoom from the scaler already carries its scale.
    if (!fromScaler)
        updateScale();
    queryPage(fromScaler, 0);

    updateThumbnailRectangle();
    m_lastShownPage = page;
}

void DocumentWidget::queryPage()
{
    queryPage(false, 0);
}

void DocumentWidget::queryPage(bool isFromScaler)
{
    queryPage(isFromScaler, 0);
}

// Before a new request, the running one is either freed, retuned or handed over; with customDpi >
// 0, a lower resolution is requested and shown enlarged.
void DocumentWidget::queryPage(bool isFromScaler, qreal customDpi)
{
    const int page = m_navigator->current();
    // For example, 96 dpi at zoom 1.5 gives a screen resolution of 144 dpi.
    const qreal screenDpi = logicalDpi() * m_scaler->value();

    if (m_pageRequest) {
        WebApiProtocolReply *request = m_pageRequest;
        FolvPageReply *reply = pageReplyOf(request);
        // A finished request is no longer needed and is only freed.
        if (!request->isRunning()) {
            disconnect(request, nullptr, this, nullptr);
            request->deleteLater();
        } else if (page == m_statisticsPage) {
            // Still the same page: retune the running request instead of asking again.
            if (reply && (reply->state() == FolvPageReply::Downloading ||
                          reply->state() == FolvPageReply::Downloaded)) {
                const qreal dpi = customDpi > 0 ? customDpi : screenDpi;
                // For example, a custom 72 dpi against a screen's 144 gives a view factor of 2, so
                // the half-resolution image is shown at double size.
                reply->setViewFactor(customDpi > 0 ? screenDpi / customDpi : 1.0);
                reply->setDpi(dpi);
                markForStatistics(request, page, isFromScaler);
                displayLowResStub(page);
                return;
            }
            disconnect(request, nullptr, this, nullptr);
            // An aborted request deletes itself once its finished signal arrives.
            connect(request, SIGNAL(finished()), request, SLOT(deleteLater()));
            request->abort();
        } else {
            // Another page: a request still downloading goes on as that page's thumbnail.
            disconnect(request, nullptr, this, nullptr);
            // A request whose display statistics are still owed keeps its statistics slot after
            // handing over.
            if (request->property("statisticDelayedRequest").toBool())
                connect(request, SIGNAL(finished()), this, SLOT(displayFinishedForStatistic()));
            if (reply && reply->state() == FolvPageReply::Downloading) {
                // The thumbnail model takes over a download for the page it belongs to, so its
                // bytes are not wasted.
                m_thumbnails->adoptRequest(reply->pageNumber(), request);
            } else {
                connect(request, SIGNAL(finished()), request, SLOT(deleteLater()));
                request->abort();
            }
        }
        m_pageRequest = nullptr;
    }
    if (page < 1)
        return;

    qreal requestDpi = screenDpi;
    qreal viewFactor = 1.0;
    if (customDpi > 0) {
        requestDpi = customDpi;
        viewFactor = screenDpi / customDpi;
    }

    // A request the model already runs for this page is taken back and retuned to the display
    // resolution instead of starting another one.
    WebApiProtocolReply *request = m_thumbnails->takeRequest(page);
    if (request) {
        if (FolvPageReply *reply = pageReplyOf(request))
            reply->setDpi(requestDpi);
    } else {
        // Without a request, the placeholder or the stub stays on screen.
        request = pageDisplayRequest(m_url, page, requestDpi);
        if (!request)
            return;
    }
    // The widget becomes the request's parent, even when the request was taken back from the
    // model.
    request->setParent(this);
    m_pageRequest = request;
    qCDebug(lcPages) << "page" << page << "requested at" << requestDpi << "dpi, view factor" << viewFactor
                     << (pageReplyOf(request) ? "" : "(not a page-image reply)");
    if (FolvPageReply *reply = pageReplyOf(request)) {
        reply->setOwner(this);
        reply->setPageNumber(page);
        reply->setViewFactor(viewFactor);
    }

    markForStatistics(request, page, isFromScaler);
    // A finished request displays the page, and progress drives the progress bar.
    connect(request, SIGNAL(finished()), this, SLOT(refreshScaleOnRecieveNewDisplay()));
    connect(request, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(showDownloadProgress(qint64, qint64)));

    displayLowResStub(page);
}

void DocumentWidget::markForStatistics(WebApiProtocolReply *request, int page, bool isFromScaler)
{
    // Once per navigation: a zoom or a re-query at half resolution is not a new display.
    if (request->property("statisticDelayedRequest").toBool()) {
        // A request taken back from the thumbnails still owes its statistics.
        m_statisticsPage = page;
        m_navigationCounted = true;
        // UniqueConnection keeps a request marked twice, such as a retuned one, from reporting
        // twice.
        connect(request, SIGNAL(finished()), this, SLOT(displayFinishedForStatistic()), Qt::UniqueConnection);
        return;
    }
    // A zoom, or a page already counted since the last navigation, adds no statistics.
    if (isFromScaler || m_navigationCounted)
        return;
    request->property("statisticDelayedRequest") = true;
    request->property("url") = m_url;
    request->property("pageNumber") = page;
    // m_statisticsPage also lets a later queryPage for this page retune the running request
    // instead of aborting it.
    m_statisticsPage = page;
    m_navigationCounted = true;
    connect(request, SIGNAL(finished()), this, SLOT(displayFinishedForStatistic()), Qt::UniqueConnection);
}

void DocumentWidget::refreshScaleOnRecieveNewDisplay()
{
    // A finished signal from an older request is ignored. A direct call has no sender and passes.
    if (sender() && sender() != m_pageRequest)
        return;
    displayPage();
    // Only the first two displays refit the scale and request thumbnails: counts 0 and 1 pass and
    // become 1 and 2, and later displays skip this block.
    if (m_displayCount <= 1) {
        ++m_displayCount;
        m_scaler->forceNotify();
        updateScale();
        m_scaler->clearForcedNotify();
        queryVisibleThumbnails();
    }
}

void DocumentWidget::displayPage()
{
    if (!m_pageRequest)
        return;
    WebApiProtocolReply *request = m_pageRequest;
    const int page = m_navigator->current();
    // Reset before any picture is shown; the stub or the image sets its own scale.
    m_view->pageItem()->setScale(1);
    m_thumbnails->data(m_thumbnails->index(page - 1), ThumbnailModel::ForcingRole);

    // A network error goes to the error display, which also frees the request.
    if (request->error() != QNetworkReply::NoError) {
        processQueryPageError(request->error());
        return;
    }

    FolvPageReply *reply = pageReplyOf(request);
    const QByteArray body = request->reply() ? request->reply()->readAll() : QByteArray();
    // Without a page reply, the screen resolution at the current zoom is assumed.
    const qreal wantedDpi = reply ? reply->dpi() : logicalDpi() * m_scaler->value();
    const qreal reduction = reply ? reply->reductionFactor() : 1.0;
    const qreal viewFactor = reply ? reply->viewFactor() : 1.0;

    qCDebug(lcPages) << "page" << page << "answered" << body.size() << "bytes at" << wantedDpi
                     << "dpi, reduction" << reduction;
    QImage image;
    bool loaded = false;
    // An allocation failure while decoding counts as a failed load and leads to the
    // half-resolution retry below.
    try {
        MemoryManager::instance()->requestResources(MemoryManager::PageRequestSize);
        loaded = image.loadFromData(body);
        MemoryManager::instance()->requestResources(MemoryManager::PageRequestSize);
    } catch (const std::bad_alloc &) {
        loaded = false;
    }

    // Disconnected before deletion, so a late signal cannot display this request again.
    disconnect(request, SIGNAL(finished()), this, SLOT(refreshScaleOnRecieveNewDisplay()));
    disconnect(request, SIGNAL(downloadProgress(qint64, qint64)), this,
               SLOT(showDownloadProgress(qint64, qint64)));
    request->deleteLater();
    m_pageRequest = nullptr;

    if (loaded) {
        // When the effective resolution is below the thumbnails', the thumbnail stub is shown
        // instead, since it looks no worse.
        if (wantedDpi / reduction < LowestDpi && displayLowResStub(page))
            return;
        if (m_ui->actionInvert->isChecked())
            image.invertPixels();
        // For example, with a view factor of 2 and a reduction of 1, the image is drawn at double
        // size.
        showPicture(QPixmap::fromImage(image), viewFactor * reduction);
        scaleHighlightItemGroup();
        emit viewPage();
        emit pageDisplayed(page);
        return;
    }

    // Each failed load halves the resolution, for example 144, then 72, then 36, until a load
    // succeeds or a stub can be shown below the thumbnail resolution.
    const qreal newDpi = wantedDpi / 2;
    if (newDpi / reduction < LowestDpi && displayLowResStub(page))
        return;
    // Passing the halved resolution as customDpi sets a view factor that keeps the page's
    // on-screen size.
    queryPage(false, newDpi);
}

bool DocumentWidget::displayLowResStub(int pageNumber)
{
    if (!m_thumbnails->hasThumbnail(pageNumber))
        return false;
    QPixmap stub = m_thumbnails->thumbnail(pageNumber, false);
    if (stub.isNull() || stub.height() <= 0)
        return false;
    if (m_ui->actionInvert->isChecked())
        stub = invertedPixmap(stub);
    const qreal height = pageSizeInPoints(pageNumber).height();
    // For example, an 842-point page at 96 dpi with a 200-pixel stub at zoom 1 gives a scale of
    // about 5.61, so the stub spans about 1123 pixels.
    showPicture(stub, height * logicalDpi() / 72 / stub.height() * m_scaler->value());
    scaleHighlightItemGroup();
    emit viewPage();
    return true;
}

void DocumentWidget::processQueryPageError(QNetworkReply::NetworkError errorCode)
{
    m_thumbnails->disableOverlay();
    WebApiProtocolReply *request = m_pageRequest;
    QString message;
    if (request) {
        const QNetworkReply *reply = request->reply();
        const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
        // With no HTTP status or a 200, the request's own error string is used; otherwise it is
        // the server's reason phrase.
        if (status == 0 || status == 200 || !reply)
            message = request->errorString();
        else
            message =
                QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    }
    message = shortened(message);
    qCDebug(lcPages) << "page" << m_navigator->current() << "failed:" << errorCode << message;
    // Access denied and forbidden operations show the restricted view, whose text is reported.
    if (errorCode == QNetworkReply::ContentAccessDenied ||
        errorCode == QNetworkReply::ContentOperationNotPermittedError) {
        emit restrictedPage();
        emit pageDisplayFailed(m_navigator->current(), m_view->restrictedText()->text());
    } else {
        const QString text = tr("Error loading page\nServer replied: %1").arg(message);
        m_view->errorText()->setText(text);
        emit errorPage();
        emit pageDisplayFailed(m_navigator->current(), text);
    }
    if (request) {
        disconnect(request, SIGNAL(finished()), this, SLOT(refreshScaleOnRecieveNewDisplay()));
        disconnect(request, SIGNAL(downloadProgress(qint64, qint64)), this,
                   SLOT(showDownloadProgress(qint64, qint64)));
        request->deleteLater();
    }
    // Cleared on every path, so displayPage and queryPage find no request.
    m_pageRequest = nullptr;
}

void DocumentWidget::displayFinishedForStatistic()
{
    // Only a request sender still flagged for statistics is handled.
    auto *request = qobject_cast<WebApiProtocolReply *>(sender());
    if (!request || !request->property("statisticDelayedRequest").toBool())
        return;
    request->property("statisticDelayedRequest") = false;
    // Disconnected so each request reports its display at most once.
    disconnect(request, SIGNAL(finished()), this, SLOT(displayFinishedForStatistic()));
    const QNetworkReply *reply = request->reply();
    // Only a page answered with HTTP 200 counts as displayed.
    if (!reply || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    WebApiProtocolReply *statistics =
        displayStatisticsRequest(request->property("url").toUrl(), request->property("pageNumber").toInt());
    if (!statistics)
        return;
    // Both the end and an error of the statistics call go to the session check; the call deletes
    // itself once its object finishes.
    connect(statistics->object(), SIGNAL(finished()), this, SLOT(checkInboxReplyForPossibleSessionOutbox()));
    connect(statistics->object(), SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(checkInboxReplyForPossibleSessionOutbox()));
    connect(statistics->object(), SIGNAL(finished()), statistics, SLOT(deleteLater()));
}

void DocumentWidget::updateScaleByToggle(bool toggled)
{
    // Only switching a fit mode on refits; switching it off keeps the scale.
    if (toggled)
        updateScale();
}

void DocumentWidget::refreshScaleOnRecieveNewSize()
{
    m_scaler->forceNotify();
    updateScale();
    m_scaler->clearForcedNotify();
    queryVisibleThumbnails();
}

void DocumentWidget::updateScale()
{
    m_scaleTimer->setInterval(0);
    const int page = m_navigator->current();
    if (page == -1 || page < 1)
        return;
    const QSizeF points = pageSizeInPoints(page);
    // The page's pixel size at zoom 1 and the view's resolution.
    const int width = int(points.width() * logicalDpi() / 72);
    const int height = int(points.height() * logicalDpi() / 72);
    if (width <= 0 || height <= 0)
        return;

    const bool fitWidth = m_ui->actionZoomWidth->isChecked();
    const bool fitPage = m_ui->actionZoomPage->isChecked();
    // With neither fit mode checked, the user's zoom is kept.
    if (!fitWidth && !fitPage)
        return;

    // Measured through the page item and its group, so that a turned page is fitted turned.
    QGraphicsPixmapItem *item = m_view->pageItem();
    // Measured at scale 1 and then restored, so the current zoom does not enter the fit.
    const qreal scale = item->scale();
    item->setScale(1);
    const QRectF inScene = item->mapRectToScene(QRectF(0, 0, width, height));
    // In floating point: the integer polygon of mapFromScene() would add a pixel to each extent.
    const QRectF inView = m_ui->graphicsView->viewportTransform().mapRect(inScene);
    item->setScale(scale);

    qreal newScale;
    if (fitWidth) {
        // For example, a viewport 805 pixels wide and a page 800 pixels wide at zoom 1 give (805 −
        // 5) / 800 = 1.0.
        newScale = (m_ui->graphicsView->viewport()->width() - 5) / qreal(inView.width());
    } else {
        // Fit page takes the smaller ratio, with a 10-pixel margin on the whole view.
        newScale = qMin((m_ui->graphicsView->width() - 10) / qreal(inView.width()),
                        (m_ui->graphicsView->height() - 10) / qreal(inView.height()));
    }
    if (newScale > 0)
        m_scaler->setValue(newScale, true);
}

void DocumentWidget::showDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // The bar counts in tenths: 50 of 200 bytes gives 500 / 200 = 2.
    if (bytesTotal > 0)
        m_view->progressBar()->setValue(int(bytesReceived * 10 / bytesTotal));
}

void DocumentWidget::invert()
{
    QGraphicsPixmapItem *item = m_view->pageItem();
    // Inverts the picture on screen; later pages follow the checked action in displayPage and
    // displayLowResStub.
    if (!item->pixmap().isNull())
        item->setPixmap(invertedPixmap(item->pixmap()));
}

void DocumentWidget::rotateLeft()
{
    emit rotatedLeft();
}

void DocumentWidget::rotateRight()
{
    emit rotatedRight();
}

void DocumentWidget::scaleHighlightItemGroup()
{
    // Search hits are in page points; they follow the zoom.
    m_view->highlightGroup()->setScale(m_scaler->value() * logicalDpi() / 72);
}

// --- thumbnails -------------------------------------------------------------------------------------

void DocumentWidget::navigateThroughThumbnail()
{
    const QModelIndex current = m_ui->listViewThumbnails->currentIndex();
    // Rows are 0-based and pages 1-based.
    if (current.isValid())
        m_navigator->setCurrent(current.row() + 1);
}

void DocumentWidget::updateThumbnailRectangle()
{
    QGraphicsView *view = m_ui->graphicsView;
    QGraphicsPixmapItem *item = m_view->pageItem();
    const QRectF b = item->boundingRect();
    if (b.width() <= 0 || b.height() <= 0)
        return;
    // For example, an item of 1000×2000 and a viewport covering y 500 to 1300 gives the overlay
    // (0, 0.25, 1, 0.4) in fractions of the page.
    const QRectF r = item->mapRectFromScene(view->mapToScene(view->viewport()->rect()).boundingRect());
    m_thumbnails->setOverlayRect(
        QRectF(qMax((r.x() - b.x()) / b.width(), 0.0), qMax((r.y() - b.y()) / b.height(), 0.0),
               qMin(r.width() / b.width(), 1.0), qMin(r.height() / b.height(), 1.0)));
}

void DocumentWidget::inboxThumbnailModelError(int, QNetworkReply *reply)
{
    // A 403 on a thumbnail starts a session check.
    if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 403)
        createSessionCheckRequest();
}

void DocumentWidget::queryVisibleThumbnails()
{
    QListView *list = m_ui->listViewThumbnails;
    QSet<QModelIndex> visible;
    if (list->isVisible() && m_thumbnails->rowCount() > 0) {
        const QRect viewport = list->viewport()->rect();
        QModelIndex first;
        // Probes the viewport in 10-pixel steps until an item is hit.
        for (int y = 0; y < viewport.height() && !first.isValid(); y += 10) {
            for (int x = 0; x < viewport.width() && !first.isValid(); x += 10)
                first = list->indexAt(QPoint(x, y));
        }
        // When no item is hit, row 0 is used.
        if (!first.isValid())
            first = m_thumbnails->index(0);
        auto insideShare = [&](const QModelIndex &index) {
            const QRect rect = list->visualRect(index);
            const QRect inside = rect.intersected(viewport);
            const qreal area = qreal(rect.width()) * rect.height();
            return area > 0 ? qreal(inside.width()) * inside.height() / area : 0.0;
        };
        int row = first.row();
        // A first item at most a third visible and cut off at the top is skipped, along with the
        // following items, while less than a third of each shows.
        if (insideShare(first) <= 1.0 / 3 && list->visualRect(first).top() < viewport.top()) {
            while (row + 1 < m_thumbnails->rowCount() && insideShare(m_thumbnails->index(row)) < 1.0 / 3)
                ++row;
        }
        // Rows are in order, so the first row entirely below the viewport ends the scan.
        for (; row < m_thumbnails->rowCount(); ++row) {
            const QModelIndex index = m_thumbnails->index(row);
            const QRect rect = list->visualRect(index);
            if (rect.intersects(viewport))
                visible.insert(index);
            else if (rect.top() > viewport.bottom())
                break;
        }
    }
    // Thumbnails that left the view have their loads cancelled.
    for (const QModelIndex &index : qAsConst(m_visibleThumbnails)) {
        if (!visible.contains(index) && index.isValid() && index.model() == m_thumbnails)
            m_thumbnails->data(index, ThumbnailModel::CancelRole);
    }
    if (list->isVisible() && !visible.isEmpty()) {
        QList<QModelIndex> sorted = visible.values();
        // Requested top to bottom, skipping the current page, which the main view loads itself.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        for (const QModelIndex &index : qAsConst(sorted)) {
            if (index.row() + 1 != m_navigator->current())
                m_thumbnails->data(index, ThumbnailModel::RequestRole);
        }
    }
    // Remembered, so the next call can cancel what scrolled away.
    m_visibleThumbnails = visible;
}
