#pragma once

#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <memory>

class MemoryManager;
class QNetworkAccessManager;
class ThumbnailStateData;
class WebApiProtocolReply;

// The thumbnails of one document: fetches them at 28.8 dpi (at most six requests at a time unless
// forced), keeps them in memory, remembers which pages were refused or failed, and follows each
// download's progress, so that one more than half done is not cancelled.
//
// Every request goes through the page-image replies, whose page store downloads each page's PDF once
// while the document is open: a thumbnail and the page in view share that download, whoever asked
// first. Announces each change of a page's thumbnail (arrived, failed, released) with
// thumbnailChanged().
class ThumbnailFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr double ThumbnailDpi = 28.8;
    static constexpr int MaxRunningRequests = 6;
    // A thumbnail of a very large page is rendered at a lower resolution, keeping its proportions.
    static constexpr qint64 MaxThumbnailPixels = 1000000;

    // Requests go through network; decoded thumbnails ask memory for room first. Without a network
    // manager nothing is sent.
    ThumbnailFetcher(const QUrl &url, QNetworkAccessManager *network, MemoryManager *memory,
                     QObject *parent = nullptr);
    ~ThumbnailFetcher() override;

    // Device pixels per logical pixel of the strip: thumbnails are rendered that much finer and
    // drawn at their logical size, so they are sharp on high-density screens.
    void setPixelRatio(qreal ratio) { m_pixelRatio = qMax<qreal>(1, ratio); }
    qreal pixelRatio() const { return m_pixelRatio; }

    bool hasThumbnail(int page) const { return m_thumbnails.contains(page); }
    // The page's thumbnail as rendered, or a null pixmap.
    QPixmap thumbnail(int page) const { return m_thumbnails.value(page); }
    int runningRequests() const { return m_requests.size(); }
    bool isRequestRunning(int page) const { return m_requests.contains(page); }
    // A ThumbnailStateData::Status.
    int status(int page) const;

    // Starts the download of a page's thumbnail unless it is cached or running. Without force at
    // most MaxRunningRequests run, and a page that was refused or failed is not asked again.
    void requestThumbnail(int page, bool force);
    // Stops a thumbnail download that is less than half done.
    void cancelThumbnail(int page);
    // The page's thumbnail scaled down from a picture of the page at `dpi` (device pixels per
    // inch) instead of another rendering; false when the picture is coarser than a thumbnail.
    bool thumbnailFromPicture(int page, const QImage &picture, qreal dpi);
    // Forgets the page's thumbnail; returns its bytes.
    unsigned releaseThumbnail(int page);
    // The pages that have a thumbnail, and the bytes those thumbnails take.
    QList<int> thumbnailPages() const { return m_thumbnails.keys(); }
    qint64 thumbnailBytes() const;

signals:
    void thumbnailChanged(int page);
    void canRequestMore();
    // A thumbnail request failed; the reply tells why (a 403 asks for a session check).
    void outboxProcessError(int page, QNetworkReply *reply);

private:
    void cacheThumbnail(int page);
    void askForRoom();
    void keepThumbnail(int page, QPixmap pixmap);
    void untrack(int page, WebApiProtocolReply *request);
    ThumbnailStateData &state(int page);

    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    MemoryManager *m_memory;
    QHash<int, QPixmap> m_thumbnails;
    QHash<int, std::shared_ptr<ThumbnailStateData>> m_states;
    QHash<int, WebApiProtocolReply *> m_requests;
    qreal m_pixelRatio = 1;
};
