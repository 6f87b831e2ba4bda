#include "viewer/pagedisplay.h"

#include "document/service/pagepdfstore.h"
#include "viewer/documentparameters.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pageloader.h"
#include "viewer/pageturner.h"
#include "viewer/scaler.h"
#include "viewer/thumbnailfetcher.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStateMachine>
#include <QTimer>
#include <QTransform>

#include <cmath>

Q_LOGGING_CATEGORY(lcDisplay, "folvane.viewer.display", QtWarningMsg)

namespace {

// The lowest resolution at which a page is requested for the main view: that of the thumbnails.
constexpr double LowestDpi = ThumbnailFetcher::ThumbnailDpi;
// The placeholder's pixel budget (64 MB): it covers a page at four times its size on a common screen.
constexpr qreal MaxPlaceholderPixels = 16000000;

QPixmap invertedPixmap(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage();
    image.invertPixels();
    return QPixmap::fromImage(image);
}

} // namespace

PageDisplay::PageDisplay(QGraphicsView *view, const QUrl &url, const ViewerServices &services,
                         PageGeometry *geometry, ThumbnailFetcher *thumbnails, Navigator *navigator,
                         Scaler *scaler, QObject *parent)
    : QObject(parent), m_graphicsView(view), m_url(url), m_pages(services.pages), m_geometry(geometry),
      m_thumbnails(thumbnails), m_navigator(navigator), m_scaler(scaler), m_events(new PageViewEvents(this)),
      m_view(new GraphicsViewPrivate(view, m_events, this)),
      m_loader(new PageLoader(url, services.network, services.memory, this)),
      m_turner(new PageTurner(view, m_view, navigator, scaler, this)), m_scaleTimer(new QTimer(this))
{
    // The document's page PDFs stay in the store while it is shown.
    if (m_pages)
        m_pages->openDocument(m_url);

    m_scaleTimer->setSingleShot(true);
    m_scaleTimer->setInterval(0);
    connect(m_scaleTimer, &QTimer::timeout, this, &PageDisplay::updateScale);
    connect(m_view, &GraphicsViewPrivate::scalingNeeded, m_scaleTimer, QOverload<>::of(&QTimer::start));
    m_view->machine()->start();

    connect(m_loader, &PageLoader::pageLoaded, this, &PageDisplay::takePage);
    connect(m_loader, &PageLoader::pageFailed, this, &PageDisplay::showPageError);
    connect(m_loader, &PageLoader::downloadProgress, this, &PageDisplay::showDownloadProgress);
}

PageDisplay::~PageDisplay()
{
    m_scaleTimer->stop();
    disconnect(m_loader, nullptr, this, nullptr);
    m_loader->drop();
    if (m_view->machine()->isRunning())
        m_view->machine()->stop();
    disconnect(m_view, nullptr, this, nullptr);
    delete m_view;
    if (m_pages)
        m_pages->closeDocument(m_url);
}

qreal PageDisplay::logicalDpi() const
{
    return m_graphicsView->logicalDpiX();
}

qreal PageDisplay::pixelRatio() const
{
    // Pages are rendered for the device pixels of the screen the view is on.
    return qMax<qreal>(1, m_graphicsView->devicePixelRatioF());
}

qint64 PageDisplay::releasePictures()
{
    return m_loader->releasePictures();
}

void PageDisplay::showPicture(const QPixmap &picture, qreal scale)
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

void PageDisplay::changePage()
{
    showCurrentPage(false);
}

void PageDisplay::rescale()
{
    showCurrentPage(true);
}

void PageDisplay::showCurrentPage(bool zoomOnly)
{
    const int page = m_navigator->current();
    qCDebug(lcDisplay) << "change to page" << page << "at scale" << m_scaler->value();
    if (page < 1)
        return;
    m_turner->cancelScroll();
    const QSizeF target = m_geometry->pixelSize(page, logicalDpi() * m_scaler->value());
    if (target.width() < 0 || target.height() < 0)
        return;

    bool requested = false;
    if (zoomOnly) {
        // The picture in view stays until the page arrives at the new scale.
        emit m_events->reloadCurrentPage();
    } else {
        // Which neighbour to read ahead: the next page, or the previous one when reading backwards.
        if (m_lastNavigatedPage > 0 && page != m_lastNavigatedPage)
            m_readingBackwards = page < m_lastNavigatedPage;
        m_lastNavigatedPage = page;
        // A page that is not ready goes on the wire before anything is drawn (its answer comes
        // through the event loop, after the placeholder); a ready one is shown over the
        // placeholder below.
        const PageRequest request = currentRequest();
        if (!m_loader->hasPicture(request)) {
            m_loader->load(request);
            requested = true;
        }
        emit pageNavigated(page);
        showPlaceholder(page, target);
        emit m_events->queryNewPage();
    }

    emit thumbnailOutlineShown(true);
    m_graphicsView->verticalScrollBar()->setValue(m_graphicsView->verticalScrollBar()->minimum());
    if (!zoomOnly)
        updateScale();
    if (requested)
        displayLowResStub(page);
    else
        queryPage(zoomOnly);
    updateThumbnailRectangle();
    if (!zoomOnly)
        emit pageChanged(page);
}

void PageDisplay::showPlaceholder(int page, QSizeF target)
{
    // A page larger than the budget gets a smaller placeholder, shown enlarged to the page's size.
    const qreal pixels = target.width() * target.height();
    const qreal enlargement = pixels > MaxPlaceholderPixels ? std::sqrt(pixels / MaxPlaceholderPixels) : 1;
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
        painter.drawText(QRectF(-turned.width() / 2, -turned.height() / 2, turned.width(), turned.height()),
                         Qt::AlignCenter, tr("Loading..."));
    }
    showPicture(placeholder, enlargement);
}

PageRequest PageDisplay::currentRequest(qreal customDpi) const
{
    PageRequest request;
    request.page = m_navigator->current();
    const qreal screenDpi = logicalDpi() * m_scaler->value();
    request.dpi = customDpi > 0 ? customDpi : screenDpi;
    request.viewFactor = customDpi > 0 ? screenDpi / customDpi : 1.0;
    request.pixelRatio = pixelRatio();
    return request;
}

void PageDisplay::queryPage(bool isFromScaler, qreal customDpi)
{
    const PageRequest request = currentRequest(customDpi);
    // The stub first: a picture the loader has ready is shown from inside load().
    if (request.page >= 1 && !m_loader->hasPicture(request))
        displayLowResStub(request.page);
    m_loader->load(request);
}

void PageDisplay::prefetchNeighbour(int page)
{
    const int count = qMax(m_navigator->max(), m_geometry->pagesCount());
    const int next = page + (m_readingBackwards ? -1 : 1);
    if (next < 1 || next > count || page != m_navigator->current())
        return;
    PageRequest request;
    request.page = next;
    request.dpi = logicalDpi() * m_scaler->value();
    request.pixelRatio = pixelRatio();
    m_loader->prefetch(request);
}

void PageDisplay::takePage(const PageRequest &request, const QImage &answer, qreal reduction)
{
    m_view->pageItem()->setScale(1);
    emit pageAnswered(request.page);
    // The page's thumbnail is its picture scaled down; only a picture coarser than a thumbnail has
    // it rendered from the page the download has just stored.
    if (!m_thumbnails->thumbnailFromPicture(request.page, answer, request.renderDpi() / reduction))
        m_thumbnails->requestThumbnail(request.page, true);
    if (!answer.isNull()) {
        if (request.dpi / reduction < LowestDpi && displayLowResStub(request.page)) {
            // The stub is as good as the answer.
        } else {
            QImage image = answer;
            if (m_inverted)
                image.invertPixels();
            QPixmap picture = QPixmap::fromImage(std::move(image));
            // Rendered for the device pixels: shown at its logical size.
            picture.setDevicePixelRatio(request.pixelRatio);
            showPicture(picture, request.viewFactor * reduction);
            scaleHighlights();
            emit m_events->viewPage();
            emit pageDisplayed(request.page);
            prefetchNeighbour(request.page);
        }
    } else {
        // Not decoded (too large for the memory there is): ask again at half the resolution.
        const qreal newDpi = request.dpi / 2;
        if (!(newDpi / reduction < LowestDpi && displayLowResStub(request.page)))
            queryPage(true, newDpi);
    }
    refitAfterFirstAnswers();
}

bool PageDisplay::displayLowResStub(int pageNumber)
{
    if (!m_thumbnails->hasThumbnail(pageNumber))
        return false;
    QPixmap stub = m_thumbnails->thumbnail(pageNumber);
    if (stub.isNull() || stub.height() <= 0)
        return false;
    if (m_inverted)
        stub = invertedPixmap(stub);
    const qreal height = m_geometry->pageSize(pageNumber).height();
    const qreal stubHeight = stub.height() / stub.devicePixelRatioF();
    showPicture(stub, height * logicalDpi() / PageGeometry::PointsPerInch / stubHeight * m_scaler->value());
    scaleHighlights();
    emit m_events->viewPage();
    return true;
}

void PageDisplay::showPageError(const PageRequest &request, QNetworkReply::NetworkError code,
                                const QString &message)
{
    m_view->pageItem()->setScale(1);
    emit pageFailed(request.page);
    m_thumbnails->requestThumbnail(request.page, true);
    emit thumbnailOutlineShown(false);
    if (code == QNetworkReply::ContentAccessDenied ||
        code == QNetworkReply::ContentOperationNotPermittedError) {
        emit m_events->restrictedPage();
        emit pageDisplayFailed(request.page, m_view->restrictedText()->text());
    } else {
        const QString text = tr("Error loading page\n%1").arg(message);
        m_view->errorText()->setText(text);
        emit m_events->errorPage();
        emit pageDisplayFailed(request.page, text);
    }
    refitAfterFirstAnswers();
}

void PageDisplay::refitAfterFirstAnswers()
{
    // After each of the first two answers the fit mode is applied again (the page's own picture may
    // change the view's scroll bars) and the thumbnails in view may follow.
    if (m_displayCount > 1)
        return;
    ++m_displayCount;
    forcedRefit();
    emit firstAnswersFitted();
}

void PageDisplay::refitForNewSizes()
{
    forcedRefit();
}

void PageDisplay::forcedRefit()
{
    const qreal before = m_scaler->value();
    // A new scale renders the page again through rescale(); the same scale does it here.
    if (applyFit() && m_scaler->value() == before)
        rescale();
}

void PageDisplay::setFit(PageFit fit)
{
    m_fit = fit;
    if (fit != PageFit::None)
        updateScale();
}

void PageDisplay::updateScaleSoon()
{
    if (m_fit != PageFit::None)
        m_scaleTimer->start(500);
}

void PageDisplay::updateScale()
{
    applyFit();
}

bool PageDisplay::applyFit()
{
    m_scaleTimer->setInterval(0);
    const int page = m_navigator->current();
    if (page < 1 || m_fit == PageFit::None)
        return false;
    const qreal newScale =
        m_geometry->fitScale(page, logicalDpi(), m_graphicsView, m_view->pageItem(), m_fit);
    if (newScale <= 0)
        return false;
    m_scaler->setValue(newScale, true);
    return true;
}

void PageDisplay::showDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal > 0)
        m_view->progressBar()->setValue(int(bytesReceived * 10 / bytesTotal));
}

void PageDisplay::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    QGraphicsPixmapItem *item = m_view->pageItem();
    if (!item->pixmap().isNull())
        item->setPixmap(invertedPixmap(item->pixmap()));
}

void PageDisplay::rotateLeft()
{
    emit m_events->rotatedLeft();
}

void PageDisplay::rotateRight()
{
    emit m_events->rotatedRight();
}

void PageDisplay::scaleHighlights()
{
    m_view->highlightGroup()->setScale(m_scaler->value() * logicalDpi() / PageGeometry::PointsPerInch);
}

void PageDisplay::updateThumbnailRectangle()
{
    QGraphicsPixmapItem *item = m_view->pageItem();
    const QRectF b = item->boundingRect();
    if (b.width() <= 0 || b.height() <= 0)
        return;
    const QRectF r =
        item->mapRectFromScene(m_graphicsView->mapToScene(m_graphicsView->viewport()->rect()).boundingRect());
    emit thumbnailOutline(QRectF(qMax((r.x() - b.x()) / b.width(), 0.0),
                                 qMax((r.y() - b.y()) / b.height(), 0.0), qMin(r.width() / b.width(), 1.0),
                                 qMin(r.height() / b.height(), 1.0)));
}
