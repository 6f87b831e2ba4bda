#include "viewer/pageloader.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/memorymanager.h"
#include "document/service/renderpool.h"
#include "document/service/webapiprotocolreply.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <new>

Q_LOGGING_CATEGORY(lcLoader, "folvane.viewer.pages", QtWarningMsg)

namespace {

FolvPageReply *pageReplyOf(WebApiProtocolReply *request)
{
    return request ? qobject_cast<FolvPageReply *>(request->reply()) : nullptr;
}

int statusOf(const QNetworkReply *reply)
{
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QString shortened(const QString &message)
{
    return message.size() > 64 ? message.left(64) + QStringLiteral("...") : message;
}

} // namespace

PageLoader::PageLoader(const QUrl &url, QNetworkAccessManager *network, MemoryManager *memory,
                       QObject *parent)
    : QObject(parent), m_url(url), m_network(network), m_memory(memory)
{
}

PageLoader::~PageLoader()
{
    drop();
}

void PageLoader::drop()
{
    cancelPrefetch();
    abandon(detach());
}

WebApiProtocolReply *PageLoader::detach()
{
    WebApiProtocolReply *reply = m_reply;
    for (const QMetaObject::Connection &connection : qAsConst(m_replyConnections))
        disconnect(connection);
    m_replyConnections.clear();
    m_reply = nullptr;
    m_current = PageRequest();
    return reply;
}

void PageLoader::abandon(WebApiProtocolReply *reply)
{
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isRunning()) {
        reply->deleteLater();
    } else {
        // A download that has begun goes on into the page store.
        connect(reply, &WebApiProtocolReply::finished, reply, &QObject::deleteLater);
        reply->abort();
    }
}

void PageLoader::load(PageRequest request)
{
    // Pictures at another resolution will not be asked for again.
    for (int i = m_ready.size() - 1; i >= 0; --i) {
        const PageRequest &kept = m_ready.at(i).request;
        if (!qFuzzyCompare(kept.dpi, request.dpi) || !qFuzzyCompare(kept.pixelRatio, request.pixelRatio))
            m_ready.removeAt(i);
    }
    if (m_prefetch && m_prefetchRequest.page != request.page) {
        if (request.page == m_lastPage)
            // The page in view is fitted or zoomed anew: the page read ahead follows the new scale.
            retunePrefetch(request);
        else
            // The reader went elsewhere: the page read ahead is not the one wanted now.
            cancelPrefetch();
    }
    m_lastPage = request.page;

    // The request this one replaces; given up only once the new one is out, so that a new request
    // for the same page finds its download under way and waits for it.
    WebApiProtocolReply *replaced = nullptr;
    if (m_reply) {
        FolvPageReply *pageReply = pageReplyOf(m_reply);
        if (m_reply->isRunning() && request.page == m_current.page && pageReply &&
            (pageReply->state() == FolvPageReply::Downloading ||
             pageReply->state() == FolvPageReply::Downloaded)) {
            // Still the same page: retune the running request instead of asking again.
            pageReply->setViewFactor(request.viewFactor);
            pageReply->setDpi(request.renderDpi());
            m_current.dpi = request.dpi;
            m_current.viewFactor = request.viewFactor;
            m_current.pixelRatio = request.pixelRatio;
            return;
        }
        // Another page, or a request that cannot be retuned.
        replaced = detach();
    }
    if (request.page < 1) {
        abandon(replaced);
        return;
    }

    const int ready = readyIndex(request);
    if (ready >= 0) {
        abandon(replaced);
        deliver(request, m_ready.at(ready));
        return;
    }

    WebApiProtocolReply *reply = takePrefetch(request);
    if (reply) {
        if (FolvPageReply *pageReply = pageReplyOf(reply)) {
            pageReply->setRenderPriority(RenderPriority::CurrentPage);
            if (!qFuzzyCompare(pageReply->dpi(), request.renderDpi()))
                pageReply->setDpi(request.renderDpi());
        }
    } else {
        if (!m_network) {
            abandon(replaced);
            return;
        }
        reply =
            DocumentApi::send(m_network, DocumentApi::pageDisplay(m_url, request.page, request.renderDpi()));
        // The page the reader waits for renders before thumbnails and printing.
        if (FolvPageReply *pageReply = pageReplyOf(reply))
            pageReply->setRenderPriority(RenderPriority::CurrentPage);
    }
    reply->setParent(this);
    m_reply = reply;
    qCDebug(lcLoader) << "page" << request.page << "requested at" << request.dpi << "dpi, view factor"
                      << request.viewFactor << (pageReplyOf(reply) ? "" : "(not a page-image reply)");
    if (FolvPageReply *pageReply = pageReplyOf(reply)) {
        pageReply->setOwner(this);
        pageReply->setPageNumber(request.page);
        pageReply->setViewFactor(request.viewFactor);
    }
    m_current = request;
    m_replyConnections << connect(reply, &WebApiProtocolReply::finished, this, &PageLoader::finish)
                       << connect(reply, &WebApiProtocolReply::downloadProgress, this,
                                  &PageLoader::downloadProgress);
    abandon(replaced);
}

void PageLoader::finish()
{
    WebApiProtocolReply *reply = m_reply;
    if (!reply || sender() != reply)
        return;
    PageRequest request = m_current;
    for (const QMetaObject::Connection &connection : qAsConst(m_replyConnections))
        disconnect(connection);
    m_replyConnections.clear();
    m_reply = nullptr;
    m_current = PageRequest();
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        const QString message = errorMessage(reply);
        qCDebug(lcLoader) << "page" << request.page << "failed:" << reply->error() << message;
        emit pageFailed(request, reply->error(), message);
        return;
    }

    FolvPageReply *pageReply = pageReplyOf(reply);
    qreal reduction = 1.0;
    if (pageReply) {
        request.dpi = pageReply->dpi() / request.pixelRatio;
        request.viewFactor = pageReply->viewFactor();
        reduction = pageReply->reductionFactor();
    }
    const QImage image = pictureOf(reply);
    qCDebug(lcLoader) << "page" << request.page << "answered" << image.size() << "at" << request.dpi
                      << "dpi, reduction" << reduction;
    if (!image.isNull())
        keepPicture(request, image, reduction);
    emit pageLoaded(request, image, reduction);
}

QImage PageLoader::pictureOf(WebApiProtocolReply *reply) const
{
    // The reply hands over the picture it decoded while rendering; only a reply without one (not a
    // page-image reply) has its BMP body decoded here.
    if (FolvPageReply *pageReply = pageReplyOf(reply)) {
        const QImage picture = pageReply->picture();
        if (!picture.isNull())
            return picture;
    }
    QImage image;
    try {
        const QByteArray body = reply->reply() ? reply->reply()->readAll() : QByteArray();
        if (m_memory)
            m_memory->requestResources(MemoryManager::PageRequestSize);
        if (!image.loadFromData(body))
            image = QImage();
        if (m_memory)
            m_memory->requestResources(MemoryManager::PageRequestSize);
    } catch (const std::bad_alloc &) {
        image = QImage();
    }
    return image;
}

int PageLoader::readyIndex(const PageRequest &request) const
{
    for (int i = 0; i < m_ready.size(); ++i) {
        if (m_ready.at(i).request.sameRendering(request))
            return i;
    }
    return -1;
}

void PageLoader::keepPicture(const PageRequest &request, const QImage &image, qreal reduction)
{
    const int old = readyIndex(request);
    if (old >= 0)
        m_ready.removeAt(old);
    ReadyPage ready;
    ready.request = request;
    ready.image = image;
    ready.reduction = reduction;
    m_ready.prepend(ready);
    // The pages farthest from this one go first.
    while (m_ready.size() > MaxReadyPages) {
        int farthest = 1;
        for (int i = 2; i < m_ready.size(); ++i) {
            if (qAbs(m_ready.at(i).request.page - request.page) >
                qAbs(m_ready.at(farthest).request.page - request.page))
                farthest = i;
        }
        m_ready.removeAt(farthest);
    }
}

qint64 PageLoader::releasePictures()
{
    qint64 bytes = 0;
    for (const ReadyPage &ready : qAsConst(m_ready))
        bytes += ready.image.sizeInBytes();
    m_ready.clear();
    return bytes;
}

void PageLoader::deliver(PageRequest request, const ReadyPage &ready)
{
    // Shown without a request: the page's answer (200) came with the prefetch or an earlier visit.
    const ReadyPage kept = ready;
    keepPicture(kept.request, kept.image, kept.reduction);
    qCDebug(lcLoader) << "page" << request.page << "shown from a picture ready at" << kept.request.dpi
                      << "dpi";
    emit pageLoaded(request, kept.image, kept.reduction);
}

void PageLoader::prefetch(PageRequest request)
{
    if (request.page < 1 || !m_network || readyIndex(request) >= 0)
        return;
    if (m_prefetch && m_prefetchRequest.sameRendering(request))
        return;
    if (m_reply && m_current.page == request.page)
        return;
    // A read-ahead of the same page at another resolution hands over to the new one: the old one
    // goes once the new one is out.
    WebApiProtocolReply *replaced = takePrefetch(m_prefetchRequest);
    DocumentApi::Request built = DocumentApi::pageDisplay(m_url, request.page, request.renderDpi());
    built.request.setPriority(QNetworkRequest::LowPriority);
    WebApiProtocolReply *reply = DocumentApi::send(m_network, built);
    reply->setParent(this);
    if (FolvPageReply *pageReply = pageReplyOf(reply)) {
        // After the page in view and the thumbnails in view.
        pageReply->setRenderPriority(RenderPriority::ReadAhead);
        pageReply->setOwner(this);
        pageReply->setPageNumber(request.page);
        pageReply->setViewFactor(request.viewFactor);
    }
    m_prefetch = reply;
    m_prefetchRequest = request;
    m_prefetchConnection = connect(reply, &WebApiProtocolReply::finished, this, &PageLoader::finishPrefetch);
    abandon(replaced);
    qCDebug(lcLoader) << "prefetching page" << request.page << "at" << request.dpi << "dpi";
}

void PageLoader::cancelPrefetch()
{
    WebApiProtocolReply *reply = m_prefetch;
    if (!reply)
        return;
    qCDebug(lcLoader) << "prefetch of page" << m_prefetchRequest.page << "cancelled";
    disconnect(m_prefetchConnection);
    m_prefetch = nullptr;
    m_prefetchRequest = PageRequest();
    abandon(reply);
}

void PageLoader::retunePrefetch(const PageRequest &request)
{
    // A prefetch is asked for at the view's scale, never at a lowered resolution.
    m_prefetchRequest.dpi = request.dpi * request.viewFactor;
    m_prefetchRequest.pixelRatio = request.pixelRatio;
    FolvPageReply *pageReply = pageReplyOf(m_prefetch);
    if (pageReply && !qFuzzyCompare(pageReply->dpi(), m_prefetchRequest.renderDpi()))
        pageReply->setDpi(m_prefetchRequest.renderDpi());
}

WebApiProtocolReply *PageLoader::takePrefetch(const PageRequest &request)
{
    if (!m_prefetch || m_prefetchRequest.page != request.page)
        return nullptr;
    WebApiProtocolReply *reply = m_prefetch;
    disconnect(m_prefetchConnection);
    m_prefetch = nullptr;
    m_prefetchRequest = PageRequest();
    return reply;
}

void PageLoader::finishPrefetch()
{
    WebApiProtocolReply *reply = m_prefetch;
    if (!reply || sender() != reply)
        return;
    const PageRequest request = m_prefetchRequest;
    disconnect(m_prefetchConnection);
    m_prefetch = nullptr;
    m_prefetchRequest = PageRequest();
    reply->deleteLater();
    // A failed prefetch is forgotten: the navigation to the page asks again and shows why.
    if (reply->error() != QNetworkReply::NoError)
        return;
    PageRequest rendered = request;
    qreal reduction = 1.0;
    if (FolvPageReply *pageReply = pageReplyOf(reply)) {
        rendered.dpi = pageReply->dpi() / request.pixelRatio;
        reduction = pageReply->reductionFactor();
    }
    const QImage image = pictureOf(reply);
    if (!image.isNull())
        keepPicture(rendered, image, reduction);
}

QString PageLoader::errorMessage(WebApiProtocolReply *reply)
{
    const QNetworkReply *inner = reply->reply();
    const int status = statusOf(inner);
    // Only what the server answered is said to come from it: a failure of the client's own (the
    // renderer, the connection) is shown as it is.
    if (status == 0 || status == 200 || !inner)
        return shortened(reply->errorString());
    return tr("Server replied: %1")
        .arg(shortened(
            QString::fromUtf8(inner->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())));
}
