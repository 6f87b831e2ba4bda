/*
 * Runs three kinds of store requests for the search text. The whole-document search fills the
 * result tree. The page the navigator shows gets its hits drawn into the highlight group. Pages
 * passed to requestPageHits() get hits that are kept per page until the text changes. Each request
 * is held in a QPointer and compared when its answer arrives, so answers of requests that were
 * replaced or forgotten are ignored; a 403 on any of them emits sessionCheckNeeded().
 */
#include "viewer/textsearch.h"

#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/webapiprotocolreply.h"
#include "viewer/navigator.h"

#include <QBrush>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QIcon>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPen>
#include <QStandardItemModel>

namespace {

// 0 when there is no reply or the reply carries no HTTP status.
int statusOf(const QNetworkReply *reply)
{
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

} // namespace

TextSearch::TextSearch(const QUrl &url, QNetworkAccessManager *network, Navigator *navigator,
                       QGraphicsItemGroup *highlights, QObject *parent)
    : QObject(parent), m_url(url), m_network(network), m_navigator(navigator), m_highlights(highlights),
      m_results(new QStandardItemModel(this))
{
}

TextSearch::~TextSearch()
{
    // Every request is disconnected before deletion, so none of the lambdas capturing this can run
    // after it is gone.
    forget(m_searchRequest);
    forget(m_highlightRequest);
    for (QPointer<WebApiProtocolReply> &request : m_pageHitRequests)
        forget(request);
}

bool TextSearch::isRunning() const
{
    return m_searchRequest && m_searchRequest->isRunning();
}

void TextSearch::forget(QPointer<WebApiProtocolReply> &request)
{
    // Null when the request was never sent, was already forgotten, or was deleted elsewhere.
    if (!request)
        return;
    disconnect(request, nullptr, this, nullptr);
    request->deleteLater();
    request = nullptr;
}

void TextSearch::checkForEndedSession(WebApiProtocolReply *request)
{
    if (statusOf(request->reply()) == 403)
        emit sessionCheckNeeded();
}

void TextSearch::search(const QString &text)
{
    // An empty text keeps the current results, highlights and page hits.
    if (text.isEmpty())
        return;
    m_text = text;
    m_results->clear();
    // Cached hits belong to the old text; forgetPageHits() also emits pageHitsCleared() so the
    // layouts drop their boxes.
    forgetPageHits();
    forget(m_searchRequest);
    WebApiProtocolReply *request = DocumentApi::send(m_network, DocumentApi::search(m_url, text));
    m_searchRequest = request;
    // Without a request the tree stays empty and busyChanged() is not emitted.
    if (!request)
        return;
    emit busyChanged(true);
    // The captured pointer is compared with m_searchRequest in showResults(), which drops the
    // answer of a search replaced in the meantime.
    connect(request, &WebApiProtocolReply::finished, this, [this, request] { showResults(request); });
    // The highlights of the page in view for the new text are fetched alongside the search.
    requestHighlights();
}

void TextSearch::showResults(WebApiProtocolReply *request)
{
    if (request != m_searchRequest)
        return;
    checkForEndedSession(request);
    if (request->error() != QNetworkReply::NoError) {
        QNetworkReply *reply = request->reply();
        const int status = statusOf(reply);
        // A 404 with reason phrase "Not Found" shows that phrase; without an HTTP status (status
        // 0), or with 200, the reply's errorString() is shown.
        QString message =
            status == 0 || status == 200
                ? request->errorString()
                : QString::fromUtf8(
                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        // A 100-character message is cut to its first 64 characters plus "...".
        if (message.size() > 64)
            message = message.left(64) + QStringLiteral("...");
        // The tree shows its texts as HTML; the store's words are shown as text.
        m_results->appendRow(
            new QStandardItem(tr("Error searching text. Server replied: %1").arg(message.toHtmlEscaped())));
    } else {
        // QMap keeps the pages in ascending order; the excerpts of one page stay in the order the
        // answer lists them.
        QMap<int, QStringList> pages;
        const QByteArray body = request->reply() ? request->reply()->readAll() : QByteArray();
        for (const DocumentSearchHit &hit : parseDocumentSearchHits(body))
            pages[int(hit.page)].append(hit.text);
        if (pages.isEmpty()) {
            m_results->appendRow(new QStandardItem(tr("Nothing found")));
        } else {
            auto *root = new QStandardItem(tr("Search result"));
            for (auto it = pages.constBegin(); it != pages.constEnd(); ++it) {
                auto *page = new QStandardItem(QIcon(QStringLiteral(":/DocumentWidget/SearchResultPage.png")),
                                               QString::number(it.key()));
                // Page rows and excerpt rows both carry the page, so goToResult() works on either
                // one.
                page->setData(it.key(), PageRole);
                for (const QString &excerpt : it.value()) {
                    auto *item = new QStandardItem(excerpt);
                    item->setData(it.key(), PageRole);
                    page->appendRow(item);
                }
                root->appendRow(page);
            }
            m_results->appendRow(root);
            emit resultsShown();
        }
    }
    // On both paths the request is released and busyChanged(false) ends the busy state that
    // search() started.
    forget(m_searchRequest);
    emit busyChanged(false);
}

void TextSearch::cancel()
{
    // m_text is cleared before the abort, so later requestHighlights() and requestPageHits() calls
    // send nothing.
    m_results->clear();
    clearHighlights();
    forget(m_highlightRequest);
    m_text.clear();
    forgetPageHits();
    // A running search ends through its answer, which shows the abort in the tree.
    if (isRunning())
        m_searchRequest->abort();
    else
        emit busyChanged(false);
}

void TextSearch::goToResult(const QModelIndex &index)
{
    // The root row and the message rows have no PageRole, so the variant is invalid and nothing
    // happens.
    const QVariant page = index.data(PageRole);
    if (page.isValid())
        m_navigator->setCurrent(page.toInt());
}

void TextSearch::requestHighlights()
{
    // Cleared first, so the boxes of the previous page never stay over a new one, even when no
    // request follows.
    clearHighlights();
    if (m_text.isEmpty())
        return;
    forget(m_highlightRequest);
    const int page = m_navigator->current();
    // A page below 1 means the navigator has no page in view.
    if (page < 1)
        return;
    WebApiProtocolReply *request = DocumentApi::send(m_network, DocumentApi::pageSearch(m_url, page, m_text));
    m_highlightRequest = request;
    if (!request)
        return;
    // The page is captured at send time so showHighlights() can compare it with the page in view
    // on arrival.
    connect(request, &WebApiProtocolReply::finished, this,
            [this, request, page] { showHighlights(request, page); });
}

void TextSearch::showHighlights(WebApiProtocolReply *request, int page)
{
    if (request != m_highlightRequest)
        return;
    checkForEndedSession(request);
    // An answer for a page no longer in view is dropped.
    if (request->error() == QNetworkReply::NoError && request->reply() && page == m_navigator->current())
        drawHits(m_highlights, parsePageSearchHits(request->reply()->readAll()));
    forget(m_highlightRequest);
}

void TextSearch::drawHits(QGraphicsItemGroup *group, const QList<QRectF> &hits)
{
    // Deleting a child item removes it from the group, so the group then holds only the new boxes.
    qDeleteAll(group->childItems());
    // In page points: the group's transform turns them into the pixels of the picture in view, and
    // they turn with the page. (addToGroup() would keep their scene geometry instead.)
    for (const QRectF &hit : hits) {
        auto *item = new QGraphicsRectItem(hit);
        item->setPen(Qt::NoPen);
        // An alpha of 127 makes the yellow about half transparent, leaving the text under it
        // readable.
        QColor yellow(Qt::yellow);
        yellow.setAlpha(127);
        item->setBrush(yellow);
        // setParentItem() keeps the rectangle in the group's coordinates.
        item->setParentItem(group);
    }
}

void TextSearch::clearHighlights()
{
    const QList<QGraphicsItem *> items = m_highlights->childItems();
    qDeleteAll(items);
}

void TextSearch::requestPageHits(const QList<int> &pages)
{
    // Pages that left the view need their hits no more.
    for (auto it = m_pageHitRequests.begin(); it != m_pageHitRequests.end();) {
        // For example, with requests out for pages 3, 4 and 5 and pages 4, 5 and 6 now in view,
        // page 3's request is forgotten, 4 and 5 keep theirs, and 6 gets a new one.
        if (pages.contains(it.key())) {
            ++it;
            continue;
        }
        forget(it.value());
        it = m_pageHitRequests.erase(it);
    }
    // Without a text, stale requests are still dropped, but nothing new is sent.
    if (m_text.isEmpty())
        return;
    for (int page : pages) {
        const auto known = m_pageHits.constFind(page);
        if (known != m_pageHits.constEnd()) {
            // A page whose hits are cached is answered at once, before this call returns.
            emit pageHitsArrived(page, known.value());
            continue;
        }
        // A page whose request is already out is not asked twice.
        if (page < 1 || m_pageHitRequests.contains(page))
            continue;
        WebApiProtocolReply *request =
            DocumentApi::send(m_network, DocumentApi::pageSearch(m_url, page, m_text));
        if (!request)
            continue;
        m_pageHitRequests.insert(page, request);
        connect(request, &WebApiProtocolReply::finished, this,
                [this, request, page] { takePageHits(request, page); });
    }
}

void TextSearch::takePageHits(WebApiProtocolReply *request, int page)
{
    // A request that was given up or replaced for this page is ignored.
    if (m_pageHitRequests.value(page) != request)
        return;
    // The entry is removed before pageHitsArrived() is emitted. A requestPageHits() called from a
    // slot then finds the page cached and does not forget this request while it is still in use.
    QPointer<WebApiProtocolReply> done = m_pageHitRequests.take(page);
    checkForEndedSession(request);
    // A failed request is asked again when the page comes into view again.
    if (request->error() == QNetworkReply::NoError && request->reply()) {
        const QList<QRectF> hits = parsePageSearchHits(request->reply()->readAll());
        m_pageHits.insert(page, hits);
        emit pageHitsArrived(page, hits);
    }
    // done is a separate QPointer, so forgetting it leaves the hash untouched.
    forget(done);
}

void TextSearch::forgetPageHits()
{
    // Pending answers are disconnected before the table is emptied, so none of them can fill the
    // cache with hits of the old text.
    for (QPointer<WebApiProtocolReply> &request : m_pageHitRequests)
        forget(request);
    m_pageHitRequests.clear();
    m_pageHits.clear();
    emit pageHitsCleared();
}
