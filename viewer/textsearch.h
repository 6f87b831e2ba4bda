#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>

class Navigator;
class QGraphicsItemGroup;
class QModelIndex;
class QNetworkAccessManager;
class QStandardItemModel;
class WebApiProtocolReply;

// Text search in one document: the store's hits in the whole document as a tree of pages (in
// ascending order) and their excerpts, and the hit rectangles of the page in view as translucent
// yellow boxes in the page view's highlight group (in page points; the page display scales the
// group with the picture). One search and one highlight request at a time; a new one replaces the
// old. While a search text is set, every page the reader turns to asks for its hits.
//
// The continuous layouts show many pages at once: they ask for the hits of the pages in view
// (requestPageHits()), which come back by pageHitsArrived() and are kept for the search text, and
// draw them with drawHits() as the single page does.
class TextSearch : public QObject
{
    Q_OBJECT

public:
    // The page number of a result row; the root row has none.
    static constexpr int PageRole = Qt::UserRole + 1;

    TextSearch(const QUrl &url, QNetworkAccessManager *network, Navigator *navigator,
               QGraphicsItemGroup *highlights, QObject *parent);
    ~TextSearch() override;

    QStandardItemModel *results() const { return m_results; }
    QString text() const { return m_text; }
    bool isRunning() const;
    // Puts the hits (in page points) into group as translucent yellow boxes, in place of the ones
    // there.
    static void drawHits(QGraphicsItemGroup *group, const QList<QRectF> &hits);

public slots:
    // Searches the document for text; an empty text changes nothing.
    void search(const QString &text);
    // Forgets the text, the results and the hits; a running search ends as an error row.
    void cancel();
    // Goes to the page of a result row.
    void goToResult(const QModelIndex &index);
    // Asks for the hits on the page in view.
    void requestHighlights();
    void clearHighlights();
    // Asks for the hits of each of the pages that are not known yet; requests for other pages are
    // given up. Nothing while no search text is set.
    void requestPageHits(const QList<int> &pages);

signals:
    // A search went out (true) or its answer is in the tree (false).
    void busyChanged(bool busy);
    // The answer's rows are in the tree.
    void resultsShown();
    // A request was refused with 403: the reading session may have ended.
    void sessionCheckNeeded();
    // The hits of a page asked for by requestPageHits(), in page points.
    void pageHitsArrived(int page, QList<QRectF> hits);
    // The search text changed or was forgotten: hits shown so far are no longer valid.
    void pageHitsCleared();

private:
    void showResults(WebApiProtocolReply *request);
    void showHighlights(WebApiProtocolReply *request, int page);
    void takePageHits(WebApiProtocolReply *request, int page);
    void forgetPageHits();
    void forget(QPointer<WebApiProtocolReply> &request);
    void checkForEndedSession(WebApiProtocolReply *request);

    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    Navigator *m_navigator;
    QGraphicsItemGroup *m_highlights;
    QStandardItemModel *m_results;
    QString m_text;
    QPointer<WebApiProtocolReply> m_searchRequest;
    QPointer<WebApiProtocolReply> m_highlightRequest;
    // For requestPageHits(): the hits known for the search text, and the requests under way.
    QHash<int, QList<QRectF>> m_pageHits;
    QHash<int, QPointer<WebApiProtocolReply>> m_pageHitRequests;
};
