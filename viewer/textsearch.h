#pragma once

#include <QObject>
#include <QPointer>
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

signals:
    // A search went out (true) or its answer is in the tree (false).
    void busyChanged(bool busy);
    // The answer's rows are in the tree.
    void resultsShown();
    // A request was refused with 403: the reading session may have ended.
    void sessionCheckNeeded();

private:
    void showResults(WebApiProtocolReply *request);
    void showHighlights(WebApiProtocolReply *request, int page);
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
};
