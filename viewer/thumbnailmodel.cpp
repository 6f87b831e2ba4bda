#include "viewer/thumbnailmodel.h"

#include "document/marks/markset.h"
#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/memorymanager.h"
#include "document/service/pagerasterizer.h"
#include "document/service/webapiprotocolreply.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailstatedata.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QUrlQuery>

#include <QtMath>

#include <cmath>
#include <new>

namespace {

// Thumbnails render after the page the reader waits for, within their own pixel budget.
void makeThumbnailRendering(WebApiProtocolReply *request)
{
    if (auto *reply = qobject_cast<FolvPageReplyParent *>(request->reply())) {
        reply->setRenderPriority(RenderPriority::Background);
        reply->setMaxPixels(ThumbnailModel::MaxThumbnailPixels);
    }
}

} // namespace

ThumbnailModel::ThumbnailModel(const QUrl &url, PageGeometry *geometry, QNetworkAccessManager *network,
                               MemoryManager *memory, QObject *parent)
    : QAbstractListModel(parent), m_url(url), m_network(network), m_memory(memory), m_geometry(geometry),
      m_rows(geometry->pagesCount()),
      m_accessDeniedIcon(QStringLiteral(":/DocumentWidget/AccessDeniedSmall.png")),
      m_errorIcon(QStringLiteral(":/DocumentWidget/ErrorLoadingSmall.png"))
{
    connect(this, &ThumbnailModel::refreshPage, this, &ThumbnailModel::invalidatePage);
    connect(geometry, &PageGeometry::sizesAboutToArrive, this, &ThumbnailModel::beginResetModel);
    connect(geometry, &PageGeometry::sizesArrived, this, [this] {
        m_rows = m_geometry->pagesCount();
        endResetModel();
    });
}

ThumbnailModel::~ThumbnailModel()
{
    for (WebApiProtocolReply *request : qAsConst(m_requests)) {
        disconnect(request, nullptr, this, nullptr);
        request->abort();
        request->deleteLater();
    }
    m_requests.clear();
}

int ThumbnailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : qMax(m_rows, 0);
}

QVariant ThumbnailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int page = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(page);
    case Qt::DecorationRole:
        return thumbnail(page, true);
    case PageSizeRole:
        return m_geometry->pageSize(page);
    case Qt::AccessibleTextRole:
        return m_accessibleText ? m_accessibleText(page) : QVariant();
    default:
        return QVariant();
    }
}

void ThumbnailModel::setBookmarks(MarkSet *bookmarks)
{
    if (m_bookmarks)
        disconnect(m_bookmarks, nullptr, this, nullptr);
    m_bookmarks = bookmarks;
    if (!bookmarks)
        return;
    connect(bookmarks, &MarkSet::readSucceeded, this, &ThumbnailModel::invalidateAll);
    connect(bookmarks, &MarkSet::readFailed, this, &ThumbnailModel::invalidateAll);
    connect(bookmarks, &MarkSet::changeSucceeded, this, &ThumbnailModel::invalidatePage);
    connect(bookmarks, &MarkSet::changeFailed, this, &ThumbnailModel::invalidatePage);
}

void ThumbnailModel::invalidateAll()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

bool ThumbnailModel::hasThumbnail(int page) const
{
    return m_thumbnails.contains(page);
}

int ThumbnailModel::status(int page) const
{
    const auto it = m_states.constFind(page);
    return it == m_states.constEnd() ? int(ThumbnailStateData::None) : (*it)->status;
}

ThumbnailStateData &ThumbnailModel::state(int page)
{
    auto &data = m_states[page];
    if (!data)
        data = std::make_shared<ThumbnailStateData>();
    return *data;
}

void ThumbnailModel::track(int page, WebApiProtocolReply *request)
{
    m_requests.insert(page, request);
    // Only the request stored for its page counts; a request that was handed over or cancelled in
    // the meantime is disconnected from this model.
    connect(request, &WebApiProtocolReply::finished, this, [this, page] { cacheThumbnail(page); });
}

void ThumbnailModel::untrack(int page, WebApiProtocolReply *request)
{
    disconnect(request, nullptr, this, nullptr);
    if (m_states.contains(page) && m_states.value(page)->progressConnected) {
        disconnect(request, nullptr, m_states.value(page).get(), nullptr);
        m_states.value(page)->progressConnected = false;
    }
    m_requests.remove(page);
}

void ThumbnailModel::requestThumbnail(int page, bool force)
{
    if (page < 1 || m_thumbnails.contains(page) || m_requests.contains(page))
        return;
    if (!force && m_requests.size() >= MaxRunningRequests)
        return;
    const int previous = status(page);
    if (!force && (previous == ThumbnailStateData::AccessDenied || previous == ThumbnailStateData::Failed))
        return;
    if (!m_network)
        return;
    WebApiProtocolReply *request =
        DocumentApi::send(m_network, DocumentApi::thumbnailDisplay(m_url, page, ThumbnailDpi * m_pixelRatio));
    request->setParent(this);
    makeThumbnailRendering(request);
    track(page, request);
    ThumbnailStateData &data = state(page);
    connect(request, &WebApiProtocolReply::downloadProgress, &data, &ThumbnailStateData::downloadReceived);
    data.progressConnected = true;
}

void ThumbnailModel::cacheThumbnail(int pageNumber)
{
    WebApiProtocolReply *request = m_requests.value(pageNumber);
    if (!request)
        return;
    const QNetworkReply::NetworkError code = request->error();
    if (code != QNetworkReply::NoError) {
        if (code == QNetworkReply::ContentAccessDenied ||
            code == QNetworkReply::ContentOperationNotPermittedError)
            state(pageNumber).status = ThumbnailStateData::AccessDenied;
        else if (code != QNetworkReply::OperationCanceledError)
            state(pageNumber).status = ThumbnailStateData::Failed;
        emit outboxProcessError(pageNumber, request->reply());
    } else if (QNetworkReply *reply = request->reply()) {
        try {
            askForRoom();
            // The page-image reply hands over the picture it decoded while rendering.
            auto *pageReply = qobject_cast<FolvPageReplyParent *>(reply);
            const QImage picture = pageReply ? pageReply->picture() : QImage();
            QPixmap pixmap;
            const bool loaded = picture.isNull() ? pixmap.loadFromData(reply->readAll())
                                                 : !(pixmap = QPixmap::fromImage(picture)).isNull();
            if (loaded) {
                askForRoom();
                keepThumbnail(pageNumber, pixmap);
            }
        } catch (const std::bad_alloc &) {
            // The page stays without a thumbnail.
        }
    }
    untrack(pageNumber, request);
    request->deleteLater();
    invalidatePage(pageNumber);
    emit canRequestMore();
}

void ThumbnailModel::keepThumbnail(int page, QPixmap pixmap)
{
    // Rendered for the device pixels of the strip: drawn at its logical size.
    pixmap.setDevicePixelRatio(m_pixelRatio);
    if (m_thumbnails.isEmpty()) {
        // Placeholders of pages without a known size take the size this thumbnail is shown at.
        emit layoutAboutToBeChanged();
        const int width = qRound(pixmap.width() / m_pixelRatio);
        const int height = qRound(pixmap.height() / m_pixelRatio);
        m_defaultSize = QSizeF(width / ShrinkFactor, height / ShrinkFactor);
        emit layoutChanged();
    }
    m_thumbnails.insert(page, pixmap);
    state(page).status = ThumbnailStateData::None;
}

bool ThumbnailModel::thumbnailFromPicture(int page, const QImage &picture, qreal dpi)
{
    const qreal thumbnailDpi = ThumbnailDpi * m_pixelRatio;
    if (page < 1 || picture.isNull() || dpi < thumbnailDpi)
        return false;
    if (m_thumbnails.contains(page))
        return true;
    try {
        const QSize size(qMax(1, qRound(picture.width() * thumbnailDpi / dpi)),
                         qMax(1, qRound(picture.height() * thumbnailDpi / dpi)));
        const QPixmap pixmap =
            QPixmap::fromImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (pixmap.isNull())
            return false;
        keepThumbnail(page, pixmap);
    } catch (const std::bad_alloc &) {
        return false;
    }
    invalidatePage(page);
    emit canRequestMore();
    return true;
}

void ThumbnailModel::askForRoom()
{
    if (m_memory)
        m_memory->requestResources(MemoryManager::PageRequestSize);
}

void ThumbnailModel::cancelThumbnail(int page)
{
    if (m_thumbnails.contains(page))
        return;
    WebApiProtocolReply *request = m_requests.value(page);
    if (!request)
        return;
    ThumbnailStateData &data = state(page);
    if (data.bytesTotal > 0 && data.bytesReceived * 2 >= data.bytesTotal)
        return; // more than half there: let it finish
    untrack(page, request);
    connect(request, &WebApiProtocolReply::finished, request, &QObject::deleteLater);
    request->abort();
    emit refreshPage(page);
    data.status = ThumbnailStateData::None;
    data.bytesTotal = 0;
}

void ThumbnailModel::adoptRequest(int page, WebApiProtocolReply *request)
{
    if (!request)
        return;
    if (m_thumbnails.contains(page) || m_requests.contains(page)) {
        // Not needed here; it runs to its end (its display statistics may still be owed) and then
        // goes away instead of being left behind.
        connect(request, &WebApiProtocolReply::finished, request, &QObject::deleteLater);
        return;
    }
    if (auto *reply = qobject_cast<FolvPageReplyParent *>(request->reply()))
        reply->setDpi(ThumbnailDpi * m_pixelRatio);
    makeThumbnailRendering(request);
    request->setParent(this);
    track(page, request);
}

WebApiProtocolReply *ThumbnailModel::takeRequest(int page)
{
    WebApiProtocolReply *request = m_requests.value(page);
    if (!request)
        return nullptr;
    auto *reply = qobject_cast<FolvPageReply *>(request->reply());
    if (!reply || reply->state() != FolvPageReply::Downloading)
        return nullptr;
    untrack(page, request);
    request->setParent(nullptr);
    // From now on it is the page the reader waits for.
    reply->setRenderPriority(RenderPriority::CurrentPage);
    reply->setMaxPixels(PageRasterizer::MaxPixels);
    emit canRequestMore();
    return request;
}

unsigned ThumbnailModel::releaseThumbnail(int page)
{
    const auto it = m_thumbnails.find(page);
    if (it == m_thumbnails.end())
        return 0;
    const QPixmap &pixmap = it.value();
    const unsigned bytes = unsigned(qint64(pixmap.depth()) * pixmap.height() * pixmap.width() / 8);
    m_thumbnails.erase(it);
    cancelThumbnail(page);
    if (m_network) {
        if (QAbstractNetworkCache *cache = m_network->cache()) {
            const QUrl display = pageDisplayUrl(m_url, page, ThumbnailDpi);
            cache->remove(display);
            cache->remove(FolvPageReply::downloadUrl(display));
        }
    }
    invalidatePage(page);
    return bytes;
}

qint64 ThumbnailModel::thumbnailBytes() const
{
    qint64 bytes = 0;
    for (const QPixmap &pixmap : m_thumbnails)
        bytes += qint64(pixmap.depth()) * pixmap.height() * pixmap.width() / 8;
    return bytes;
}

void ThumbnailModel::setOverlayRect(QRectF rect)
{
    m_overlayRect = rect;
    invalidatePage(m_overlayPage);
}

void ThumbnailModel::setOverlayPage(int pageNumber)
{
    const int previous = m_overlayPage;
    m_overlayPage = pageNumber;
    invalidatePage(previous);
    invalidatePage(m_overlayPage);
}

void ThumbnailModel::invalidatePage(int pageNumber)
{
    if (pageNumber < 1 || pageNumber > rowCount())
        return;
    const QModelIndex changed = index(pageNumber - 1);
    emit dataChanged(changed, changed);
}

void ThumbnailModel::disableOverlay()
{
    m_overlayEnabled = false;
    invalidatePage(m_overlayPage);
}

void ThumbnailModel::enableOverlay()
{
    m_overlayEnabled = true;
    invalidatePage(m_overlayPage);
}

QPixmap ThumbnailModel::placeholder(int page) const
{
    QSizeF size = m_defaultSize;
    if (m_geometry->hasPageSize(page)) {
        const QSizeF points = m_geometry->pageSize(page);
        if (points.width() >= 0 && points.height() >= 0)
            size = points * 9.6 / 72;
    }
    const qreal pixels = size.width() * size.height();
    if (pixels > MaxPlaceholderPixels)
        size /= std::sqrt(pixels / MaxPlaceholderPixels);
    QPixmap pixmap(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    const int pageStatus = status(page);
    const QPixmap *icon = pageStatus == ThumbnailStateData::AccessDenied ? &m_accessDeniedIcon
                          : pageStatus == ThumbnailStateData::Failed     ? &m_errorIcon
                                                                         : nullptr;
    if (icon) {
        painter.drawPixmap((pixmap.width() - icon->width()) / 2, (pixmap.height() - icon->height()) / 2,
                           *icon);
    } else {
        QFont font = painter.font();
        font.setPointSize(qMax(1, pixmap.width() / 10));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, tr("Loading..."));
    }
    return pixmap;
}

QPixmap ThumbnailModel::thumbnail(int page, bool decorated) const
{
    const auto cached = m_thumbnails.constFind(page);
    const bool isCached = cached != m_thumbnails.constEnd();
    const QPixmap source = isCached ? cached.value() : placeholder(page);
    if (!decorated)
        return source;

    // Sizes in logical pixels; the canvas has the strip's device pixels behind them.
    const int factor = isCached ? ShrinkFactor : 1;
    const qreal sourceRatio = source.devicePixelRatioF();
    const int width = qRound(source.width() / sourceRatio) / factor;
    const int height = qRound(source.height() / sourceRatio) / factor;
    const int canvasWidth = qMax(1, width);
    const int canvasHeight = height + 3;
    QPixmap canvas(qCeil(canvasWidth * m_pixelRatio), qCeil(canvasHeight * m_pixelRatio));
    canvas.setDevicePixelRatio(m_pixelRatio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 3, width, height), source);
    if (m_overlayEnabled && page == m_overlayPage && m_overlayRect.width() > 0 &&
        m_overlayRect.height() > 0) {
        QPen pen(Qt::blue, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        const QRectF &r = m_overlayRect;
        const QPointF topLeft(canvasWidth * r.x(), canvasHeight * r.y() + 3);
        const QPointF bottomRight(canvasWidth * (r.x() + r.width()) - 1,
                                  canvasHeight * (r.y() + r.height()) - 1);
        painter.drawRect(QRectF(topLeft, bottomRight));
    }
    if (m_bookmarks && m_bookmarks->state() == MarkSet::Known && !m_bookmarks->isPending(page) &&
        m_bookmarks->isMarked(page)) {
        static const QPixmap marker(QStringLiteral(":/icons/actions/ThumbBookmark.png"));
        painter.drawPixmap(canvas.width() - marker.width(), 0, marker);
    }
    return canvas;
}
