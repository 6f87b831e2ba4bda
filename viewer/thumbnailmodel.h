#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>

class MarkSet;
class MemoryManager;
class PageGeometry;
class QNetworkAccessManager;
class QNetworkReply;
class ThumbnailStateData;
class WebApiProtocolReply;

// Model of the thumbnail strip: one row per page of the document's geometry. It fetches the
// thumbnails the reader can see lazily at 28.8 dpi (at most six requests at a time), caches them,
// draws placeholders at the pages' sizes, the bookmark markers and the outline of the part of the
// current page that the page view shows. It also takes over or hands over page requests of the page
// view, so that a page is never downloaded twice.
class ThumbnailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        PageSizeRole = 36
    };

    static constexpr double ThumbnailDpi = 28.8;
    // Thumbnails are shown at a third of their size: the page at 9.6 dpi.
    static constexpr int ShrinkFactor = 3;
    static constexpr int MaxRunningRequests = 6;
    // Pixel budgets: a thumbnail of a very large page is rendered at a lower resolution, and its
    // placeholder (shown at a third) is made smaller, keeping the page's proportions.
    static constexpr qint64 MaxThumbnailPixels = 1000000;
    static constexpr qint64 MaxPlaceholderPixels = MaxThumbnailPixels / (ShrinkFactor * ShrinkFactor);

    // Rows and placeholder sizes follow geometry. Requests go through network; decoded thumbnails
    // ask memory for room first. Without a network manager nothing is sent.
    ThumbnailModel(const QUrl &url, PageGeometry *geometry, QNetworkAccessManager *network,
                   MemoryManager *memory, QObject *parent);
    ~ThumbnailModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Device pixels per logical pixel of the strip: thumbnails are rendered that much finer and
    // drawn at their logical size, so they are sharp on high-density screens.
    void setPixelRatio(qreal ratio) { m_pixelRatio = qMax<qreal>(1, ratio); }
    qreal pixelRatio() const { return m_pixelRatio; }

    int pagesCount() const { return m_rows; }
    // The document's bookmarks: known, settled bookmarks get a marker on their thumbnail, which
    // follows every read and change. May be null.
    void setBookmarks(MarkSet *bookmarks);
    // What a screen reader says for a page's item (Qt::AccessibleTextRole); unset: the page number.
    void setAccessibleText(std::function<QString(int page)> text) { m_accessibleText = std::move(text); }
    bool hasThumbnail(int page) const;
    QPixmap thumbnail(int page, bool decorated) const;
    int runningRequests() const { return m_requests.size(); }
    bool isRequestRunning(int page) const { return m_requests.contains(page); }
    int status(int page) const;

    // Starts the download of a page's thumbnail unless it is cached or running. Without force at
    // most MaxRunningRequests run, and a page that was refused or failed is not asked again.
    void requestThumbnail(int page, bool force);
    // Stops a thumbnail download that is less than half done.
    void cancelThumbnail(int page);
    // The page's thumbnail scaled down from a picture of the page at `dpi` (device pixels per
    // inch) instead of another rendering; false when the picture is coarser than a thumbnail.
    bool thumbnailFromPicture(int page, const QImage &picture, qreal dpi);
    void adoptRequest(int page, WebApiProtocolReply *request);
    WebApiProtocolReply *takeRequest(int page);
    unsigned releaseThumbnail(int page);
    // The pages that have a thumbnail, and the bytes those thumbnails take.
    QList<int> thumbnailPages() const { return m_thumbnails.keys(); }
    qint64 thumbnailBytes() const;

signals:
    void refreshPage(int i);
    void canRequestMore();
    void outboxProcessError(int page, QNetworkReply *reply);

public slots:
    void setOverlayRect(QRectF rect);
    void setOverlayPage(int pageNumber);
    void invalidatePage(int pageNumber);
    void disableOverlay();
    void enableOverlay();
    void cacheThumbnail(int pageNumber);

private:
    void invalidateAll();
    void askForRoom();
    void keepThumbnail(int page, QPixmap pixmap);
    void track(int page, WebApiProtocolReply *request);
    void untrack(int page, WebApiProtocolReply *request);
    QPixmap placeholder(int page) const;
    ThumbnailStateData &state(int page);

    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    MemoryManager *m_memory;
    PageGeometry *m_geometry;
    // The geometry's count when the rows were last laid out.
    int m_rows;
    QSizeF m_defaultSize{80, 100};
    QPixmap m_accessDeniedIcon;
    QPixmap m_errorIcon;
    QPointer<MarkSet> m_bookmarks;
    std::function<QString(int page)> m_accessibleText;
    bool m_overlayEnabled = false;
    int m_overlayPage = -1;
    QRectF m_overlayRect{0, 0, 0, 0};
    QHash<int, QPixmap> m_thumbnails;
    QHash<int, std::shared_ptr<ThumbnailStateData>> m_states;
    QHash<int, WebApiProtocolReply *> m_requests;
    qreal m_pixelRatio = 1;
};
