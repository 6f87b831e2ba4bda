/*
 * Keeps at most one request for the picture of the main view's page. load either retunes the
 * running request when the page is the same, or gives the old request away and then takes the
 * page's running request from the thumbnails or sends a new one. finish decodes the answer and
 * emits pageLoaded or pageFailed. Display statistics are owed per navigation and tracked per
 * reply, so they are still sent after a 200 answer when the reply has passed to the thumbnails in
 * the meantime.
 */
#include "document/viewer/pageloader.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/memorymanager.h"
#include "document/service/renderpool.h"
#include "document/service/webapiprotocolreply.h"
#include "document/viewer/thumbnailmodel.h"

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
                       ThumbnailModel *thumbnails, QObject *parent)
    : QObject(parent), m_url(url), m_network(network), m_memory(memory), m_thumbnails(thumbnails)
{
}

PageLoader::~PageLoader()
{
    drop();
}

void PageLoader::drop()
{
    if (!m_reply)
        return;
    // The reply is copied first because release nulls m_reply.
    WebApiProtocolReply *reply = m_reply;
    release(reply, false);
    // Removing the debt and every connection to this loader keeps a dropped request from sending
    // statistics.
    m_statisticsOwed.remove(reply);
    disconnect(reply, nullptr, this, nullptr);
}

void PageLoader::release(WebApiProtocolReply *reply, bool handOver)
{
    // Only the finish and progress connections are cut here; the statistics connections of
    // oweStatistics stay with the reply.
    for (const QMetaObject::Connection &connection : qAsConst(m_replyConnections))
        disconnect(connection);
    m_replyConnections.clear();
    m_reply = nullptr;
    m_current = PageRequest();

    FolvPageReply *pageReply = pageReplyOf(reply);
    // A request that has ended is only deleted; a running download of another page becomes that
    // page's thumbnail; anything else is aborted.
    if (!reply->isRunning()) {
        reply->deleteLater();
    } else if (handOver && pageReply && pageReply->state() == FolvPageReply::Downloading && m_thumbnails) {
        m_thumbnails->adoptRequest(pageReply->pageNumber(), reply);
    } else {
        // Deletion is tied to finished() before the abort, so the wrapper is freed whenever that
        // signal comes.
        connect(reply, &WebApiProtocolReply::finished, reply, &QObject::deleteLater);
        reply->abort();
    }
}

void PageLoader::load(PageRequest request)
{
    if (m_reply) {
        FolvPageReply *pageReply = pageReplyOf(m_reply);
        if (m_reply->isRunning() && request.page == m_current.page && pageReply &&
            (pageReply->state() == FolvPageReply::Downloading ||
             pageReply->state() == FolvPageReply::Downloaded)) {
            // Still the same page: retune the running request instead of asking again.
            pageReply->setViewFactor(request.viewFactor);
            pageReply->setDpi(request.dpi);
            m_current.dpi = request.dpi;
            m_current.viewFactor = request.viewFactor;
            // Statistics are owed once per navigation: a zoom of the same page while
            // m_navigationCounted is set owes nothing new.
            if (request.statisticsOwed && !m_navigationCounted) {
                oweStatistics(m_reply, request.page);
                m_current.statisticsOwed = true;
            }
            return;
        }
        // Another page (or a request that cannot be retuned): a download goes on as that page's
        // thumbnail, anything else is aborted.
        release(m_reply, request.page != m_current.page);
    }
    // A page below 1 only gives up the old request.
    if (request.page < 1)
        return;

    // A running thumbnail request for this page is reused at the new dpi instead of asking the
    // store again.
    WebApiProtocolReply *reply = m_thumbnails ? m_thumbnails->takeRequest(request.page) : nullptr;
    if (reply) {
        if (FolvPageReply *pageReply = pageReplyOf(reply))
            pageReply->setDpi(request.dpi);
    } else {
        // Without a network nothing is loaded and m_reply stays null.
        if (!m_network)
            return;
        reply = DocumentApi::send(m_network, DocumentApi::pageDisplay(m_url, request.page, request.dpi));
        // The page the reader waits for renders before thumbnails and printing.
        if (FolvPageReply *pageReply = pageReplyOf(reply))
            pageReply->setRenderPriority(RenderPriority::CurrentPage);
    }
    // Parenting to the loader deletes the request with it.
    reply->setParent(this);
    m_reply = reply;
    qCDebug(lcLoader) << "page" << request.page << "requested at" << request.dpi << "dpi, view factor"
                      << request.viewFactor << (pageReplyOf(reply) ? "" : "(not a page-image reply)");
    if (FolvPageReply *pageReply = pageReplyOf(reply)) {
        pageReply->setOwner(this);
        pageReply->setPageNumber(request.page);
        pageReply->setViewFactor(request.viewFactor);
    }

    // A reply already in m_statisticsOwed keeps its debt; a new navigation owes statistics once;
    // any other request owes none.
    if (m_statisticsOwed.contains(reply)) {
        // Taken back from the thumbnails, still owing the statistics of its navigation.
        m_navigationCounted = true;
        request.statisticsOwed = true;
    } else if (request.statisticsOwed && !m_navigationCounted) {
        oweStatistics(reply, request.page);
    } else {
        request.statisticsOwed = false;
    }
    m_current = request;
    m_replyConnections << connect(reply, &WebApiProtocolReply::finished, this, &PageLoader::finish)
                       << connect(reply, &WebApiProtocolReply::downloadProgress, this,
                                  &PageLoader::downloadProgress);
}

void PageLoader::finish()
{
    WebApiProtocolReply *reply = m_reply;
    if (!reply || sender() != reply)
        return;
    // State is cleared before the signals so their receivers may call load again at once.
    PageRequest request = m_current;
    for (const QMetaObject::Connection &connection : qAsConst(m_replyConnections))
        disconnect(connection);
    m_replyConnections.clear();
    m_reply = nullptr;
    m_current = PageRequest();
    // deleteLater keeps the reply readable for the rest of this method.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        const QString message = errorMessage(reply);
        qCDebug(lcLoader) << "page" << request.page << "failed:" << reply->error() << message;
        emit pageFailed(request, reply->error(), message);
        return;
    }

    FolvPageReply *pageReply = pageReplyOf(reply);
    const QByteArray body = reply->reply() ? reply->reply()->readAll() : QByteArray();
    // Without a page-image reply the picture is taken as not reduced.
    qreal reduction = 1.0;
    if (pageReply) {
        request.dpi = pageReply->dpi();
        request.viewFactor = pageReply->viewFactor();
        reduction = pageReply->reductionFactor();
    }
    qCDebug(lcLoader) << "page" << request.page << "answered" << body.size() << "bytes at" << request.dpi
                      << "dpi, reduction" << reduction;
    QImage image;
    // The memory manager is asked before and after decoding; a body that cannot be decoded or a
    // bad_alloc leaves a null image, which is still sent through pageLoaded, not pageFailed.
    try {
        if (m_memory)
            m_memory->requestResources(MemoryManager::PageRequestSize);
        if (!image.loadFromData(body))
            image = QImage();
        if (m_memory)
            m_memory->requestResources(MemoryManager::PageRequestSize);
    } catch (const std::bad_alloc &) {
        image = QImage();
    }
    emit pageLoaded(request, image, reduction);
}

QString PageLoader::errorMessage(WebApiProtocolReply *reply) const
{
    const QNetworkReply *inner = reply->reply();
    const int status = statusOf(inner);
    // Status 0 or 200, or no inner reply, gives the wrapper's text; otherwise the server's reason
    // phrase, cut to 64 characters plus "...".
    if (status == 0 || status == 200 || !inner)
        return shortened(reply->errorString());
    return shortened(
        QString::fromUtf8(inner->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
}

void PageLoader::oweStatistics(WebApiProtocolReply *reply, int page)
{
    // The navigation counts as done even when this reply already owed, so a later retune owes
    // nothing.
    m_navigationCounted = true;
    // Each reply is registered once, so settleStatistics runs at most once for it.
    if (m_statisticsOwed.contains(reply))
        return;
    m_statisticsOwed.insert(reply);
    // These connections stay when the request is handed to the thumbnails.
    connect(reply, &WebApiProtocolReply::finished, this,
            [this, reply, page] { settleStatistics(reply, page); });
    connect(reply, &QObject::destroyed, this, [this, reply] { m_statisticsOwed.remove(reply); });
}

void PageLoader::settleStatistics(WebApiProtocolReply *reply, int page)
{
    // A debt already settled or dropped sends nothing.
    if (!m_statisticsOwed.remove(reply))
        return;
    // Statistics go out only after a 200 answer.
    if (statusOf(reply->reply()) != 200 || !m_network)
        return;
    WebApiProtocolReply *statistics =
        DocumentApi::send(m_network, DocumentApi::displayStatistics(m_url, page));
    statistics->setParent(this);
    connect(statistics, &WebApiProtocolReply::finished, this, [this, statistics] {
        // A wrapper reports finished() (or the error just before it) when its answer is complete.
        if (statusOf(statistics->reply()) == 403)
            emit sessionCheckNeeded();
        statistics->deleteLater();
    });
}
