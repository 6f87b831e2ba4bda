/*
 * Fetches, caches and releases the page thumbnails of one document. requestThumbnail() sends a
 * request, keyed by page in m_requests, and connects its download progress to the page's
 * ThumbnailStateData. cacheThumbnail() turns the finished answer into a pixmap, or records a
 * refusal or failure, then untracks the request. thumbnailFromPicture() makes a thumbnail by
 * scaling a finer page picture instead. cancelThumbnail() and releaseThumbnail() undo requests and
 * cached pixmaps, and each change emits thumbnailChanged().
 */
#include "viewer/thumbnailfetcher.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereplyparent.h"
#include "document/service/memorymanager.h"
#include "document/service/webapiprotocolreply.h"
#include "viewer/thumbnailstatedata.h"

#include <new>

ThumbnailFetcher::ThumbnailFetcher(const QUrl &url, QNetworkAccessManager *network, MemoryManager *memory,
                                   QObject *parent)
    : QObject(parent), m_url(url), m_network(network), m_memory(memory)
{
}

ThumbnailFetcher::~ThumbnailFetcher()
{
    // Requests are disconnected before the abort, so a finished() it emits cannot reach
    // cacheThumbnail().
    for (WebApiProtocolReply *request : qAsConst(m_requests)) {
        disconnect(request, nullptr, this, nullptr);
        request->abort();
        request->deleteLater();
    }
    m_requests.clear();
}

int ThumbnailFetcher::status(int page) const
{
    const auto it = m_states.constFind(page);
    // A page never tracked reports None without creating a state entry.
    return it == m_states.constEnd() ? int(ThumbnailStateData::None) : (*it)->status;
}

ThumbnailStateData &ThumbnailFetcher::state(int page)
{
    // operator[] inserts a null pointer for a new page, filled here on first use. Nothing in this
    // file removes an entry, so a refused or failed status outlives its request.
    auto &data = m_states[page];
    if (!data)
        data = std::make_shared<ThumbnailStateData>();
    return *data;
}

void ThumbnailFetcher::untrack(int page, WebApiProtocolReply *request)
{
    disconnect(request, nullptr, this, nullptr);
    // progressConnected records whether the downloadProgress connection to the state object
    // exists; that connection needs its own disconnect because its receiver is not this object.
    if (m_states.contains(page) && m_states.value(page)->progressConnected) {
        disconnect(request, nullptr, m_states.value(page).get(), nullptr);
        m_states.value(page)->progressConnected = false;
    }
    m_requests.remove(page);
}

void ThumbnailFetcher::requestThumbnail(int page, bool force)
{
    if (page < 1 || m_thumbnails.contains(page) || m_requests.contains(page))
        return;
    if (!force && m_requests.size() >= MaxRunningRequests)
        return;
    // A refused or failed page is asked again only with force.
    const int previous = status(page);
    if (!force && (previous == ThumbnailStateData::AccessDenied || previous == ThumbnailStateData::Failed))
        return;
    if (!m_network)
        return;
    WebApiProtocolReply *request =
        DocumentApi::send(m_network, DocumentApi::thumbnailDisplay(m_url, page, ThumbnailDpi * m_pixelRatio));
    // Parented to the fetcher, so a request still alive is deleted with it.
    request->setParent(this);
    // Thumbnails render after the page the reader waits for, within their own pixel budget.
    if (auto *reply = qobject_cast<FolvPageReplyParent *>(request->reply())) {
        reply->setRenderPriority(RenderPriority::Background);
        reply->setMaxPixels(MaxThumbnailPixels);
    }
    m_requests.insert(page, request);
    // Only the page is captured, and cacheThumbnail() looks the request up, so an untracked
    // request is ignored.
    connect(request, &WebApiProtocolReply::finished, this, [this, page] { cacheThumbnail(page); });
    ThumbnailStateData &data = state(page);
    connect(request, &WebApiProtocolReply::downloadProgress, &data, &ThumbnailStateData::downloadReceived);
    data.progressConnected = true;
}

void ThumbnailFetcher::cacheThumbnail(int page)
{
    WebApiProtocolReply *request = m_requests.value(page);
    // Nothing to do once the page's request is no longer tracked.
    if (!request)
        return;
    const QNetworkReply::NetworkError code = request->error();
    if (code != QNetworkReply::NoError) {
        // A cancelled request leaves the status as it was; outboxProcessError() is still emitted
        // for every error.
        if (code == QNetworkReply::ContentAccessDenied ||
            code == QNetworkReply::ContentOperationNotPermittedError)
            state(page).status = ThumbnailStateData::AccessDenied;
        else if (code != QNetworkReply::OperationCanceledError)
            state(page).status = ThumbnailStateData::Failed;
        emit outboxProcessError(page, request->reply());
    } else if (QNetworkReply *reply = request->reply()) {
        try {
            // Room is asked for before decoding and again before the pixmap is kept.
            askForRoom();
            // The page-image reply hands over the picture it decoded while rendering.
            auto *pageReply = qobject_cast<FolvPageReplyParent *>(reply);
            const QImage picture = pageReply ? pageReply->picture() : QImage();
            QPixmap pixmap;
            // A decoded picture from the page reply is converted directly; otherwise the reply's
            // bytes are loaded as an image file.
            const bool loaded = picture.isNull() ? pixmap.loadFromData(reply->readAll())
                                                 : !(pixmap = QPixmap::fromImage(picture)).isNull();
            if (loaded) {
                askForRoom();
                keepThumbnail(page, pixmap);
            }
        } catch (const std::bad_alloc &) {
            // The page stays without a thumbnail.
        }
    }
    // untrack() removes the request from m_requests before canRequestMore(), so the freed request
    // slot counts by the time listeners react.
    untrack(page, request);
    request->deleteLater();
    emit thumbnailChanged(page);
    emit canRequestMore();
}

void ThumbnailFetcher::keepThumbnail(int page, QPixmap pixmap)
{
    // Rendered for the device pixels of the strip: drawn at its logical size.
    pixmap.setDevicePixelRatio(m_pixelRatio);
    m_thumbnails.insert(page, pixmap);
    // A page that failed earlier and now has a thumbnail reports None again.
    state(page).status = ThumbnailStateData::None;
}

bool ThumbnailFetcher::thumbnailFromPicture(int page, const QImage &picture, qreal dpi)
{
    const qreal thumbnailDpi = ThumbnailDpi * m_pixelRatio;
    // At ratio 2, thumbnailDpi is 57.6: a 1200×1600 picture at 144 dpi scales to 480×640, while a
    // picture at 50 dpi is refused.
    if (page < 1 || picture.isNull() || dpi < thumbnailDpi)
        return false;
    // An existing thumbnail counts as success, without a signal.
    if (m_thumbnails.contains(page))
        return true;
    try {
        // qMax keeps each side at least one pixel for very small pictures.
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
    emit thumbnailChanged(page);
    emit canRequestMore();
    return true;
}

void ThumbnailFetcher::askForRoom()
{
    if (m_memory)
        m_memory->requestResources(MemoryManager::PageRequestSize);
}

void ThumbnailFetcher::cancelThumbnail(int page)
{
    if (m_thumbnails.contains(page))
        return;
    WebApiProtocolReply *request = m_requests.value(page);
    if (!request)
        return;
    ThumbnailStateData &data = state(page);
    // For example, 60000 of 100000 bytes gives 120000 ≥ 100000, so the download goes on; an
    // unknown total (0) is always cancelled.
    if (data.bytesTotal > 0 && data.bytesReceived * 2 >= data.bytesTotal)
        return; // more than half there: let it finish
    untrack(page, request);
    // untrack() removed this object's connections, so after the abort finished() only deletes the
    // request.
    connect(request, &WebApiProtocolReply::finished, request, &QObject::deleteLater);
    request->abort();
    // Status None lets the page be requested again without force.
    data.status = ThumbnailStateData::None;
    data.bytesTotal = 0;
    emit thumbnailChanged(page);
}

unsigned ThumbnailFetcher::releaseThumbnail(int page)
{
    const auto it = m_thumbnails.find(page);
    if (it == m_thumbnails.end())
        return 0;
    const QPixmap &pixmap = it.value();
    // A 32-bit 200×300 pixmap counts as 32·300·200/8 = 240000 bytes.
    const unsigned bytes = unsigned(qint64(pixmap.depth()) * pixmap.height() * pixmap.width() / 8);
    m_thumbnails.erase(it);
    // The thumbnail is erased before the call, so cancelThumbnail() also stops a request still
    // running for the page, such as one sent before thumbnailFromPicture() filled the cache.
    cancelThumbnail(page);
    emit thumbnailChanged(page);
    return bytes;
}

qint64 ThumbnailFetcher::thumbnailBytes() const
{
    qint64 bytes = 0;
    // The same estimate as releaseThumbnail(), so the freed bytes add up to this total.
    for (const QPixmap &pixmap : m_thumbnails)
        bytes += qint64(pixmap.depth()) * pixmap.height() * pixmap.width() / 8;
    return bytes;
}
