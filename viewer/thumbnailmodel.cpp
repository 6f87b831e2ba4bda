/*
 * Builds the pixmaps of the thumbnail strip's rows, one row per page, with page = row + 1. Each
 * row shows the fetcher's cached thumbnail at a third of its size; until that arrives, it shows a
 * placeholder drawn at the page's size. A decorated pixmap also gets the bookmark marker and the
 * outline of the viewed part of the current page. Each change to the overlay, the bookmarks or a
 * fetched thumbnail only emits dataChanged for the rows it touches, and the view then asks data()
 * again. The row count is refreshed only between beginSizes() and endSizes().
 */
#include "viewer/thumbnailmodel.h"

#include "document/marks/markset.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailstatedata.h"

#include <QPainter>

#include <QtMath>

#include <cmath>

ThumbnailModel::ThumbnailModel(PageGeometry *geometry, ThumbnailFetcher *fetcher, QObject *parent)
    : QAbstractListModel(parent), m_geometry(geometry), m_fetcher(fetcher), m_rows(geometry->pagesCount()),
      m_accessDeniedIcon(QStringLiteral(":/DocumentWidget/AccessDeniedSmall.png")),
      m_errorIcon(QStringLiteral(":/DocumentWidget/ErrorLoadingSmall.png"))
{
}

int ThumbnailModel::rowCount(const QModelIndex &parent) const
{
    // A negative count from the geometry is treated as no rows.
    return parent.isValid() ? 0 : qMax(m_rows, 0);
}

QVariant ThumbnailModel::data(const QModelIndex &index, int role) const
{
    // Rows past the count, such as indexes kept from before a reset, get an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int page = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(page);
    case Qt::DecorationRole:
        // Asks for the decorated pixmap, so the row's image already carries the marker and
        // outline.
        return thumbnail(page, true);
    case PageSizeRole:
        return m_geometry->pageSize(page);
    case Qt::AccessibleTextRole:
        return m_accessibleText ? m_accessibleText(page) : QVariant();
    default:
        return QVariant();
    }
}

void ThumbnailModel::setBookmarks(MarkSet *bookmarks)
{
    // The set is held by a QPointer, so a destroyed set reads as null here and in thumbnail().
    if (m_bookmarks)
        disconnect(m_bookmarks, nullptr, this, nullptr);
    m_bookmarks = bookmarks;
    if (!bookmarks)
        return;
    // A whole read can change the marker of any page, so every row is redrawn; a change redraws
    // only the row invalidatePage is given.
    connect(bookmarks, &MarkSet::readSucceeded, this, &ThumbnailModel::invalidateAll);
    connect(bookmarks, &MarkSet::readFailed, this, &ThumbnailModel::invalidateAll);
    connect(bookmarks, &MarkSet::changeSucceeded, this, &ThumbnailModel::invalidatePage);
    connect(bookmarks, &MarkSet::changeFailed, this, &ThumbnailModel::invalidatePage);
}

void ThumbnailModel::beginSizes()
{
    // Must be paired with endSizes(); the views see no rows between the two calls.
    beginResetModel();
}

void ThumbnailModel::endSizes()
{
    // The new count is taken only inside the reset, so the views never see it change without
    // notice.
    m_rows = m_geometry->pagesCount();
    endResetModel();
}

void ThumbnailModel::invalidateAll()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

void ThumbnailModel::showThumbnail(int page)
{
    const QPixmap pixmap = m_fetcher->thumbnail(page);
    // Only the first non-null thumbnail sets the default size; later ones leave it as it is.
    if (!m_defaultSizeFromThumbnail && !pixmap.isNull()) {
        // Placeholders of pages without a known size take the size this thumbnail is shown at.
        m_defaultSizeFromThumbnail = true;
        emit layoutAboutToBeChanged();
        const qreal ratio = pixmap.devicePixelRatioF();
        // Integer division of the logical size: a thumbnail 241x300 device pixels at ratio 1 gives
        // 80x100.
        m_defaultSize = QSizeF(qRound(pixmap.width() / ratio) / ShrinkFactor,
                               qRound(pixmap.height() / ratio) / ShrinkFactor);
        // The layout signals let the views re-measure the placeholders that use the default size.
        emit layoutChanged();
    }
    invalidatePage(page);
}

void ThumbnailModel::setOverlayRect(QRectF rect)
{
    m_overlayRect = rect;
    invalidatePage(m_overlayPage);
}

void ThumbnailModel::setOverlayPage(int pageNumber)
{
    const int previous = m_overlayPage;
    m_overlayPage = pageNumber;
    // The old page is redrawn so its outline disappears. With the initial -1, invalidatePage
    // ignores it.
    invalidatePage(previous);
    invalidatePage(m_overlayPage);
}

void ThumbnailModel::invalidatePage(int pageNumber)
{
    // Page 0, -1 or a page past the rows is ignored, so callers need not check the overlay page
    // first.
    if (pageNumber < 1 || pageNumber > rowCount())
        return;
    const QModelIndex changed = index(pageNumber - 1);
    emit dataChanged(changed, changed);
}

void ThumbnailModel::disableOverlay()
{
    m_overlayEnabled = false;
    invalidatePage(m_overlayPage);
}

void ThumbnailModel::enableOverlay()
{
    m_overlayEnabled = true;
    invalidatePage(m_overlayPage);
}

QPixmap ThumbnailModel::placeholder(int page) const
{
    QSizeF size = m_defaultSize;
    // Known page sizes are in points. At 9.6/72, A4 (595x842) gives about 79x112 pixels, which is
    // the size a thumbnail is shown at.
    if (m_geometry->hasPageSize(page)) {
        const QSizeF points = m_geometry->pageSize(page);
        if (points.width() >= 0 && points.height() >= 0)
            size = points * 9.6 / 72;
    }
    const qreal pixels = size.width() * size.height();
    // Larger pages are scaled down evenly. For example, 5000x5000 points gives about 667x667 =
    // 444444 pixels, four times the limit of 111111, so each side is divided by 2.
    if (pixels > MaxPlaceholderPixels)
        size /= std::sqrt(pixels / MaxPlaceholderPixels);
    // Each side is at least one pixel, so a zero-sized page still gets a drawable pixmap.
    QPixmap pixmap(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    const int pageStatus = m_fetcher->status(page);
    const QPixmap *icon = pageStatus == ThumbnailStateData::AccessDenied ? &m_accessDeniedIcon
                          : pageStatus == ThumbnailStateData::Failed     ? &m_errorIcon
                                                                         : nullptr;
    if (icon) {
        painter.drawPixmap((pixmap.width() - icon->width()) / 2, (pixmap.height() - icon->height()) / 2,
                           *icon);
    } else {
        QFont font = painter.font();
        // The text scales with the placeholder, at one point per ten pixels of width.
        font.setPointSize(qMax(1, pixmap.width() / 10));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, tr("Loading..."));
    }
    return pixmap;
}

QPixmap ThumbnailModel::thumbnail(int page, bool decorated) const
{
    const QPixmap cached = m_fetcher->thumbnail(page);
    const bool isCached = !cached.isNull();
    const QPixmap source = isCached ? cached : placeholder(page);
    if (!decorated)
        return source;

    // Sizes in logical pixels; the canvas has the strip's device pixels behind them.
    const int factor = isCached ? ShrinkFactor : 1;
    const qreal sourceRatio = source.devicePixelRatioF();
    const int width = qRound(source.width() / sourceRatio) / factor;
    const int height = qRound(source.height() / sourceRatio) / factor;
    const int canvasWidth = qMax(1, width);
    // The extra 3 logical pixels are a top margin, and the page is drawn below it at y = 3.
    const int canvasHeight = height + 3;
    const qreal pixelRatio = m_fetcher->pixelRatio();
    // Device size is rounded up, so a fractional ratio such as 1.5 never crops the last logical
    // pixel.
    QPixmap canvas(qCeil(canvasWidth * pixelRatio), qCeil(canvasHeight * pixelRatio));
    canvas.setDevicePixelRatio(pixelRatio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 3, width, height), source);
    if (m_overlayEnabled && page == m_overlayPage && m_overlayRect.width() > 0 &&
        m_overlayRect.height() > 0) {
        QPen pen(Qt::blue, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        const QRectF &r = m_overlayRect;
        // The overlay rectangle holds fractions of the page. On an 80x103 canvas, (0, 0, 0.5, 0.5)
        // becomes a box from (0, 3) to (39, 50.5).
        const QPointF topLeft(canvasWidth * r.x(), canvasHeight * r.y() + 3);
        const QPointF bottomRight(canvasWidth * (r.x() + r.width()) - 1,
                                  canvasHeight * (r.y() + r.height()) - 1);
        painter.drawRect(QRectF(topLeft, bottomRight));
    }
    // The marker is drawn only once the set is read and the page has no change pending, so it
    // never shows a state still being written.
    if (m_bookmarks && m_bookmarks->state() == MarkSet::Known && !m_bookmarks->isPending(page) &&
        m_bookmarks->isMarked(page)) {
        // The marker image is loaded once, then shared by every call.
        static const QPixmap marker(QStringLiteral(":/icons/actions/ThumbBookmark.png"));
        painter.drawPixmap(canvas.width() - marker.width(), 0, marker);
    }
    return canvas;
}
