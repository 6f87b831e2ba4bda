#pragma once

#include <QAbstractListModel>
#include <QPixmap>
#include <QPointer>
#include <QRectF>

#include <functional>

class MarkSet;
class PageGeometry;
class ThumbnailFetcher;

// Model of the thumbnail strip: one row per page of the document's geometry. A row shows the page's
// thumbnail from the fetcher, or a placeholder at the page's size ("Loading...", or the refused or
// failed icon), with the bookmark marker and the outline of the part of the current page that the
// page view shows. Fetching and keeping the thumbnails is the fetcher's job.
class ThumbnailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        PageSizeRole = 36
    };

    // Thumbnails are shown at a third of their size: the page at 9.6 dpi.
    static constexpr int ShrinkFactor = 3;
    // A placeholder (shown at a third) is made smaller than this, keeping the page's proportions.
    static constexpr qint64 MaxPlaceholderPixels = 1000000 / (ShrinkFactor * ShrinkFactor);

    // Rows and placeholder sizes follow geometry; rows change as the fetcher's thumbnails do.
    ThumbnailModel(PageGeometry *geometry, ThumbnailFetcher *fetcher, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    ThumbnailFetcher *fetcher() const { return m_fetcher; }
    int pagesCount() const { return m_rows; }
    // The document's bookmarks: known, settled bookmarks get a marker on their thumbnail, which
    // follows every read and change. May be null.
    void setBookmarks(MarkSet *bookmarks);
    // What a screen reader says for a page's item (Qt::AccessibleTextRole); unset: the page number.
    void setAccessibleText(std::function<QString(int page)> text) { m_accessibleText = std::move(text); }
    // The page's thumbnail or placeholder; decorated: shown at a third, with the marker and outline.
    QPixmap thumbnail(int page, bool decorated) const;
    // The outline of the part in view: on which page, where (fractions of the page), whether drawn.
    int overlayPage() const { return m_overlayPage; }
    QRectF overlayRect() const { return m_overlayRect; }
    bool isOverlayEnabled() const { return m_overlayEnabled; }

public slots:
    void setOverlayRect(QRectF rect);
    void setOverlayPage(int pageNumber);
    void invalidatePage(int pageNumber);
    void disableOverlay();
    void enableOverlay();
    // The page sizes arrive: the rows are laid out anew.
    void beginSizes();
    void endSizes();
    // The fetcher's thumbnail of the page changed (arrived, failed, released).
    void showThumbnail(int page);

private:
    void invalidateAll();
    QPixmap placeholder(int page) const;

    PageGeometry *m_geometry;
    ThumbnailFetcher *m_fetcher;
    // The geometry's count when the rows were last laid out.
    int m_rows;
    // Placeholders of pages without a known size take the size the first thumbnail is shown at.
    QSizeF m_defaultSize{80, 100};
    bool m_defaultSizeFromThumbnail = false;
    QPixmap m_accessDeniedIcon;
    QPixmap m_errorIcon;
    QPointer<MarkSet> m_bookmarks;
    std::function<QString(int page)> m_accessibleText;
    bool m_overlayEnabled = false;
    int m_overlayPage = -1;
    QRectF m_overlayRect{0, 0, 0, 0};
};
