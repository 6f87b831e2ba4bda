#pragma once

#include "viewer/pagerequest.h"

#include <QImage>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class MemoryManager;
class QNetworkAccessManager;
class WebApiProtocolReply;

// Fetches the picture of the page the main view shows, one PageRequest at a time.
//
// A new request for the page already on its way retunes the running request (resolution and view
// factor) instead of asking again. A request for another page, or one that cannot be retuned,
// replaces the running one, which is aborted once the new request is out (a new request for the same
// page thus finds the page's download under way and waits for it). No page is downloaded twice all the same:
// the page-image replies share one download per page through the page store, which carries a download that
// has begun on to its end when its reply goes away, and a request for a page that a thumbnail is downloading
// waits for that download.
//
// When the answer is in, pageLoaded() hands over the decoded picture (null when it could not be
// decoded, for example for lack of memory) or pageFailed() says why there is none.
//
// Reading ahead: prefetch() fetches and renders a page the reader is likely to turn to, at low
// priority. A load() of that page takes the prefetch over while it runs, or delivers its picture at
// once (from inside load()) when it is ready; a load() of the page loaded last (a refit or a zoom)
// moves the prefetch to the new resolution; a load() of any other page cancels it (a download that
// has begun still completes into the page store). The last pictures shown are kept too, so that
// going back needs no rendering.
class PageLoader : public QObject
{
    Q_OBJECT

public:
    PageLoader(const QUrl &url, QNetworkAccessManager *network, MemoryManager *memory, QObject *parent);
    ~PageLoader() override;

    // Asks for request.page.
    void load(PageRequest request);
    // Aborts the running request and the prefetch.
    void drop();

    // Fetches and renders request.page ahead of a navigation to it (see above).
    void prefetch(PageRequest request);
    void cancelPrefetch();
    PageRequest prefetched() const { return m_prefetchRequest; }
    bool isPrefetchRunning() const { return m_prefetch != nullptr; }
    // Whether a picture for the request is ready to be shown without a request.
    bool hasPicture(const PageRequest &request) const { return readyIndex(request) >= 0; }
    // Forgets the kept pictures; returns their bytes.
    qint64 releasePictures();

    // Why a page request failed, for the page's error display: "Server replied: " and the reason
    // phrase when the store answered with an error status; otherwise the client's own error text
    // (the renderer, the connection) as it is. Shortened to 64 characters.
    static QString errorMessage(WebApiProtocolReply *reply);

    // The request on its way, or an invalid one.
    PageRequest current() const { return m_current; }
    WebApiProtocolReply *reply() const { return m_reply; }

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // reduction: the factor by which the renderer shrank the picture below request.dpi.
    void pageLoaded(PageRequest request, QImage image, qreal reduction);
    void pageFailed(PageRequest request, QNetworkReply::NetworkError code, QString message);

private:
    struct ReadyPage
    {
        PageRequest request;
        QImage image;
        qreal reduction = 1;
    };
    // Kept pictures: the page in view, the one before it and the prefetched one.
    static constexpr int MaxReadyPages = 3;

    // Takes the running request off this loader (its signals no longer reach it); null when none.
    WebApiProtocolReply *detach();
    // Lets go of a request no longer wanted: a download that has begun goes on into the page store.
    void abandon(WebApiProtocolReply *reply);
    void finish();
    void finishPrefetch();
    WebApiProtocolReply *takePrefetch(const PageRequest &request);
    void retunePrefetch(const PageRequest &request);
    int readyIndex(const PageRequest &request) const;
    void keepPicture(const PageRequest &request, const QImage &image, qreal reduction);
    void deliver(PageRequest request, const ReadyPage &ready);
    QImage pictureOf(WebApiProtocolReply *reply) const;

    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    MemoryManager *m_memory;
    WebApiProtocolReply *m_reply = nullptr;
    PageRequest m_current;
    QList<QMetaObject::Connection> m_replyConnections;
    // The page of the last load(): the page in view or on its way.
    int m_lastPage = -1;
    WebApiProtocolReply *m_prefetch = nullptr;
    PageRequest m_prefetchRequest;
    QMetaObject::Connection m_prefetchConnection;
    QList<ReadyPage> m_ready;
};
