#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUrl>

class QGraphicsPixmapItem;
class QGraphicsView;
class QNetworkAccessManager;
class WebApiProtocolReply;

enum class PageFit
{
    None,
    Width,
    Page
};

// The shape of one document's pages: how many there are and how large each is in points, as the
// document interface's page sizes answer says ("/page/sizes", asked once), and the zoom at which a
// page fits the view. The page view, the thumbnails and the page-set questions all read it.
//
// Until the answer is in (or when it fails or is empty) every page has the default size 80 x 100
// points and the count is the one the embedding page gave.
class PageGeometry : public QObject
{
    Q_OBJECT

public:
    static constexpr qreal PointsPerInch = 72;

    // Without a network manager the sizes are never asked for.
    PageGeometry(const QUrl &url, int pagesCount, QNetworkAccessManager *network, QObject *parent);
    ~PageGeometry() override;

    int pagesCount() const { return m_pagesCount; }
    // The count the page-set questions and the memory release use; the sizes answer replaces it too.
    void setPagesCount(int pages) { m_pagesCount = pages; }
    QSizeF pageSize(int page) const { return m_sizes.value(page, defaultSize()); }
    // Whether the sizes answer gave this page a size.
    bool hasPageSize(int page) const { return m_sizes.contains(page); }
    // Whether the sizes are as good as they get: their answer is in or failed, or they are never
    // asked for. Announced by settled().
    bool isSettled() const { return m_settled; }
    // The page's extent at dpi, in (fractional) pixels.
    QSizeF pixelSize(int page, qreal dpi) const { return pageSize(page) / PointsPerInch * dpi; }
    static QSizeF defaultSize() { return QSizeF(80, 100); }

    // The zoom factor at which the page, measured at dpi, fills the view's width or fits into the
    // view whole. Measured through the page item and its group, so that a turned page is fitted
    // turned. 0 when there is nothing to fit.
    qreal fitScale(int page, qreal dpi, const QGraphicsView *view, QGraphicsPixmapItem *pageItem,
                   PageFit fit) const;
    static qreal fitScale(const QGraphicsView *view, QGraphicsPixmapItem *pageItem, QSizeF pagePixels,
                          PageFit fit);

public slots:
    void requestPageSizes();

signals:
    // Around the arrival of the sizes (and the count that comes with them).
    void sizesAboutToArrive();
    void sizesArrived();
    void settled();

private:
    void acceptPageSizes(WebApiProtocolReply *request);
    void settle();

    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    int m_pagesCount;
    QMap<int, QSizeF> m_sizes;
    QPointer<WebApiProtocolReply> m_request;
    bool m_requested = false;
    bool m_settled = false;
};
