// Page display of the document widget, in the order a page travels: a navigation puts up the
// placeholder and asks the page loader for the page at the resolution of the view and the zoom; the
// low-resolution stub from the thumbnail cache bridges the wait; the answer becomes the picture in
// view, or an error display. Also the fit scale, the thumbnail glue and the memory release.
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "document/viewer/graphicsviewprivate.h"
#include "document/viewer/navigator.h"
#include "document/viewer/pagefit.h"
#include "document/viewer/pageloader.h"
#include "document/viewer/scaler.h"
#include "document/viewer/thumbnailmodel.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDisplay, "folvane.viewer.display", QtWarningMsg)

namespace {

// The lowest resolution at which a page is requested for the main view: that of the thumbnails.
constexpr double LowestDpi = ThumbnailModel::ThumbnailDpi;
// The placeholder's pixel budget (64 MB): it covers a page at four times its size on a common screen.
constexpr qreal MaxPlaceholderPixels = 16000000;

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

QPixmap DocumentWidget::invertedPixmap(const QPixmap &pixmap) const
{
    QImage image = pixmap.toImage();
    image.invertPixels();
    return QPixmap::fromImage(image);
}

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

void DocumentWidget::changePage()
{
    const int page = m_navigator->current();
    qCDebug(lcDisplay) << "change to page" << page << "at scale" << m_scaler->value();
    if (page < 1)
        return;
    const bool fromScaler = sender() == m_scaler;
    m_pendingScroll = PendingScroll::None;

    m_ui->listViewThumbnails->selectionModel()->setCurrentIndex(m_thumbnails->index(page - 1),
                                                                QItemSelectionModel::NoUpdate);

    const QSizeF points = pageSizeInPoints(page);
    const QSizeF target = points / 72 * m_scaler->value() * logicalDpi();
    if (target.width() < 0 || target.height() < 0)
        return;

    if (fromScaler) {
        emit reloadCurrentPage();
    } else {
        m_loader->startNavigation();
        // Which neighbour to read ahead: the next page, or the previous one when reading backwards.
        if (m_lastNavigatedPage > 0 && page != m_lastNavigatedPage)
            m_readingBackwards = page < m_lastNavigatedPage;
        m_lastNavigatedPage = page;
        // A page larger than the budget gets a smaller placeholder, shown enlarged to the page's size.
        const qreal pixels = target.width() * target.height();
        const qreal enlargement =
            pixels > MaxPlaceholderPixels ? std::sqrt(pixels / MaxPlaceholderPixels) : 1;
        QPixmap placeholder(qMax(1, qRound(target.width() / enlargement)),
                            qMax(1, qRound(target.height() / enlargement)));
        placeholder.fill(Qt::white);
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
            const QRectF turned = QTransform().rotate(-rotation).mapRect(QRectF(placeholder.rect()));
            painter.drawText(
                QRectF(-turned.width() / 2, -turned.height() / 2, turned.width(), turned.height()),
                Qt::AlignCenter, tr("Loading..."));
        }
        showPicture(placeholder, enlargement);
        emit queryNewPage();
    }

    m_thumbnails->enableOverlay();
    m_ui->graphicsView->verticalScrollBar()->setValue(m_ui->graphicsView->verticalScrollBar()->minimum());

    if (!fromScaler)
        updateScale();
    queryPage(fromScaler, 0);

    updateThumbnailRectangle();
    if (!fromScaler) {
        requestSearchResultHighlight();
        refreshBookmarksControlState();
        refreshShoppingCartControlState();
    }
}

void DocumentWidget::queryPage(bool isFromScaler, qreal customDpi)
{
    PageRequest request;
    request.page = m_navigator->current();
    const qreal screenDpi = logicalDpi() * m_scaler->value();
    request.dpi = customDpi > 0 ? customDpi : screenDpi;
    request.viewFactor = customDpi > 0 ? screenDpi / customDpi : 1.0;
    request.statisticsOwed = !isFromScaler;
    request.pixelRatio = pixelRatio();
    // The stub first: a picture the loader has ready is shown from inside load().
    if (request.page >= 1 && !m_loader->hasPicture(request))
        displayLowResStub(request.page);
    m_loader->load(request);
}

qreal DocumentWidget::pixelRatio() const
{
    // Pages are rendered for the device pixels of the screen the view is on.
    return qMax<qreal>(1, m_ui->graphicsView->devicePixelRatioF());
}

void DocumentWidget::prefetchNeighbour(int page)
{
    const int count = qMax(m_navigator->max(), m_thumbnails->pagesCount());
    const int next = page + (m_readingBackwards ? -1 : 1);
    if (next < 1 || next > count || page != m_navigator->current())
        return;
    PageRequest request;
    request.page = next;
    request.dpi = logicalDpi() * m_scaler->value();
    request.pixelRatio = pixelRatio();
    m_loader->prefetch(request);
}

void DocumentWidget::takePage(const PageRequest &request, const QImage &answer, qreal reduction)
{
    m_view->pageItem()->setScale(1);
    // The thumbnail of the page comes from the cache the page's download has just filled.
    m_thumbnails->requestThumbnail(request.page, true);
    if (!answer.isNull()) {
        if (request.dpi / reduction < LowestDpi && displayLowResStub(request.page)) {
            // The stub is as good as the answer.
        } else {
            QImage image = answer;
            if (m_ui->actionInvert->isChecked())
                image.invertPixels();
            QPixmap picture = QPixmap::fromImage(std::move(image));
            // Rendered for the device pixels: shown at its logical size.
            picture.setDevicePixelRatio(request.pixelRatio);
            showPicture(picture, request.viewFactor * reduction);
            scaleHighlightItemGroup();
            emit viewPage();
            emit pageDisplayed(request.page);
            prefetchNeighbour(request.page);
        }
    } else {
        // Not decoded (too large for the memory there is): ask again at half the resolution.
        const qreal newDpi = request.dpi / 2;
        if (!(newDpi / reduction < LowestDpi && displayLowResStub(request.page)))
            queryPage(true, newDpi);
    }
    refitAfterFirstDisplays();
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
    const qreal stubHeight = stub.height() / stub.devicePixelRatioF();
    showPicture(stub, height * logicalDpi() / 72 / stubHeight * m_scaler->value());
    scaleHighlightItemGroup();
    emit viewPage();
    return true;
}

void DocumentWidget::refitAfterFirstDisplays()
{
    // After each of the first two answers the fit mode is applied again (the page's own picture may
    // change the view's scroll bars) and the thumbnails in view are asked for.
    if (m_displayCount > 1)
        return;
    ++m_displayCount;
    m_scaler->forceNotify();
    updateScale();
    m_scaler->clearForcedNotify();
    queryVisibleThumbnails();
}

void DocumentWidget::showPageError(const PageRequest &request, QNetworkReply::NetworkError code,
                                   const QString &message)
{
    m_view->pageItem()->setScale(1);
    m_thumbnails->requestThumbnail(request.page, true);
    m_thumbnails->disableOverlay();
    if (code == QNetworkReply::ContentAccessDenied ||
        code == QNetworkReply::ContentOperationNotPermittedError) {
        emit restrictedPage();
        emit pageDisplayFailed(request.page, m_view->restrictedText()->text());
    } else {
        const QString text = tr("Error loading page\nServer replied: %1").arg(message);
        m_view->errorText()->setText(text);
        emit errorPage();
        emit pageDisplayFailed(request.page, text);
    }
    refitAfterFirstDisplays();
}

void DocumentWidget::updateScaleByToggle(bool toggled)
{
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
    const bool fitWidth = m_ui->actionZoomWidth->isChecked();
    const bool fitPage = m_ui->actionZoomPage->isChecked();
    if (!fitWidth && !fitPage)
        return;
    const qreal newScale =
        fitScale(m_ui->graphicsView, m_view->pageItem(), pageSizeInPoints(page) * logicalDpi() / 72,
                 fitWidth ? PageFit::Width : PageFit::Page);
    if (newScale > 0)
        m_scaler->setValue(newScale, true);
}

void DocumentWidget::showDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal > 0)
        m_view->progressBar()->setValue(int(bytesReceived * 10 / bytesTotal));
}

void DocumentWidget::invert()
{
    QGraphicsPixmapItem *item = m_view->pageItem();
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
    const QRectF r = item->mapRectFromScene(view->mapToScene(view->viewport()->rect()).boundingRect());
    m_thumbnails->setOverlayRect(
        QRectF(qMax((r.x() - b.x()) / b.width(), 0.0), qMax((r.y() - b.y()) / b.height(), 0.0),
               qMin(r.width() / b.width(), 1.0), qMin(r.height() / b.height(), 1.0)));
}

void DocumentWidget::inboxThumbnailModelError(int, QNetworkReply *reply)
{
    if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 403)
        createSessionCheckRequest();
}

void DocumentWidget::requestMoreThumbnails()
{
    // A slot became free: fill it at once, unless the reader is still scrolling (then the scroll
    // timer asks once the strip has come to rest).
    if (!m_stripScroll.isValid() || m_stripScroll.hasExpired(m_thumbnailTimer->interval()))
        m_thumbnailSlotTimer->start();
}

void DocumentWidget::queryVisibleThumbnails()
{
    // The page the reader waits for comes first: thumbnails start once it is on screen (or failed).
    if (m_displayCount == 0)
        return;
    QListView *list = m_ui->listViewThumbnails;
    QSet<QModelIndex> visible;
    if (list->isVisible() && m_thumbnails->rowCount() > 0) {
        const QRect viewport = list->viewport()->rect();
        QModelIndex first;
        for (int y = 0; y < viewport.height() && !first.isValid(); y += 10) {
            for (int x = 0; x < viewport.width() && !first.isValid(); x += 10)
                first = list->indexAt(QPoint(x, y));
        }
        if (!first.isValid())
            first = m_thumbnails->index(0);
        auto insideShare = [&](const QModelIndex &index) {
            const QRect rect = list->visualRect(index);
            const QRect inside = rect.intersected(viewport);
            const qreal area = qreal(rect.width()) * rect.height();
            return area > 0 ? qreal(inside.width()) * inside.height() / area : 0.0;
        };
        int row = first.row();
        if (insideShare(first) <= 1.0 / 3 && list->visualRect(first).top() < viewport.top()) {
            while (row + 1 < m_thumbnails->rowCount() && insideShare(m_thumbnails->index(row)) < 1.0 / 3)
                ++row;
        }
        for (; row < m_thumbnails->rowCount(); ++row) {
            const QModelIndex index = m_thumbnails->index(row);
            const QRect rect = list->visualRect(index);
            if (rect.intersects(viewport))
                visible.insert(index);
            else if (rect.top() > viewport.bottom())
                break;
        }
    }
    for (const QModelIndex &index : qAsConst(m_visibleThumbnails)) {
        if (!visible.contains(index) && index.isValid() && index.model() == m_thumbnails)
            m_thumbnails->cancelThumbnail(index.row() + 1);
    }
    if (list->isVisible() && !visible.isEmpty()) {
        QList<QModelIndex> sorted = visible.values();
        std::sort(sorted.begin(), sorted.end(),
                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        for (const QModelIndex &index : qAsConst(sorted)) {
            if (index.row() + 1 != m_navigator->current())
                m_thumbnails->requestThumbnail(index.row() + 1, false);
        }
    }
    m_visibleThumbnails = visible;
}

// --- tabs and memory ----------------------------------------------------------------------------------

void DocumentWidget::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (m_tabWidget)
        return;
    for (QObject *ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(ancestor)) {
            m_tabWidget = tabs;
            connect(tabs, &QTabWidget::currentChanged, this, [this] { handleTabShown(isCurrentTab()); });
            break;
        }
    }
}

bool DocumentWidget::isCurrentTab() const
{
    QTabWidget *tabs = m_tabWidget;
    for (QObject *ancestor = parent(); ancestor && !tabs; ancestor = ancestor->parent())
        tabs = qobject_cast<QTabWidget *>(ancestor);
    if (!tabs)
        return true;
    QWidget *current = tabs->currentWidget();
    return current && (current == this || current->isAncestorOf(this));
}

int DocumentWidget::priority()
{
    return isCurrentTab() ? 1 : 2;
}

unsigned DocumentWidget::freeMemory(unsigned requested)
{
    const int current = m_navigator->current();
    QSet<int> visible;
    for (const QModelIndex &index : qAsConst(m_visibleThumbnails))
        visible.insert(index.row() + 1);
    quint64 freed = quint64(m_loader->releasePictures());
    auto release = [&](int page) {
        if (page != current)
            freed += m_thumbnails->releaseThumbnail(page);
        return freed >= requested;
    };
    const int count = qMax(m_pagesCount, m_thumbnails->pagesCount());
    bool done = false;
    for (int page = 1; page < current && !done; ++page) {
        if (!visible.contains(page))
            done = release(page);
    }
    for (int page = count; page > current && !done; --page) {
        if (!visible.contains(page))
            done = release(page);
    }
    if (!isCurrentTab()) {
        for (int page = count; page > current && !done; --page)
            done = release(page);
    }
    const unsigned result = unsigned(qMin<quint64>(freed, 0xFFFFFFFFu));
    qDebug().noquote() << QStringLiteral("Requested resources collector. Required %1 bytes. Freed: %2")
                              .arg(requested)
                              .arg(result);
    return result;
}
