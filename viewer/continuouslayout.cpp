/*
 * Lays out the document's pages in a graphics scene shown by the given view, either as one column
 * or in facing pairs. build makes one slot per page: a white frame holding the rendered picture, a
 * group for search highlights, and a centred text. place sets each slot's rectangle from the page
 * size in points, the dpi and the quarter turns, then sets the scene rect. setQuarterTurns only
 * records the turn; place and updateTransforms apply it. Pictures and highlights are fitted to
 * their slot by transforms that rotate about the slot's centre. The query methods map scene points
 * and rectangles back to pages.
 */
#include "viewer/continuouslayout.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPen>
#include <QTransform>

#include <cmath>

ContinuousLayout::ContinuousLayout(QGraphicsView *view, PageGeometry *geometry, QObject *parent)
    : QObject(parent), m_view(view), m_scene(new QGraphicsScene(this)), m_geometry(geometry)
{
    m_view->setScene(m_scene);
}

ContinuousLayout::~ContinuousLayout() = default;

bool ContinuousLayout::setQuarterTurns(int turns)
{
    // Maps any integer to 0..3, so -1 becomes 3 and 5 becomes 1. A false result means the turn did
    // not change.
    turns = ((turns % 4) + 4) % 4;
    if (turns == m_quarterTurns)
        return false;
    m_quarterTurns = turns;
    return true;
}

ContinuousLayout::PageSlot *ContinuousLayout::slotOf(int page)
{
    // Page n lives in m_slots[n - 1]; any page outside 1..size gives null.
    return page >= 1 && page <= m_slots.size() ? &m_slots[page - 1] : nullptr;
}

const ContinuousLayout::PageSlot *ContinuousLayout::slotOf(int page) const
{
    return page >= 1 && page <= m_slots.size() ? &m_slots[page - 1] : nullptr;
}

bool ContinuousLayout::build(int count)
{
    // A count equal to the current one keeps the slots and their pictures. Any other count clears
    // the scene, which deletes every item, and builds fresh slots.
    if (count == m_slots.size())
        return false;
    m_slots.clear();
    m_scene->clear();
    m_slots.resize(count);
    QFont font = m_view->font();
    font.setPointSize(14);
    for (PageSlot &slot : m_slots) {
        slot.frame = new QGraphicsRectItem;
        slot.frame->setBrush(Qt::white);
        slot.frame->setPen(Qt::NoPen);
        // The picture, highlights and text are children of the frame, so they move with it and are
        // deleted with it.
        slot.picture = new QGraphicsPixmapItem(slot.frame);
        slot.picture->setTransformationMode(Qt::SmoothTransformation);
        slot.highlights = new QGraphicsItemGroup(slot.frame);
        slot.text = new QGraphicsSimpleTextItem(slot.frame);
        slot.text->setFont(font);
        // The text stays hidden until setText gives it non-empty text.
        slot.text->setVisible(false);
        m_scene->addItem(slot.frame);
    }
    return true;
}

QSizeF ContinuousLayout::pagePoints(int page) const
{
    // Without the sizes answer every page takes the first page's size.
    return m_geometry->pageSize(m_geometry->hasPageSize(page) ? page : 1);
}

QSizeF ContinuousLayout::pagePixels(int page, qreal dpi) const
{
    // The point size is converted to pixels at dpi; odd turns swap width and height, and each side
    // is kept at least 1 pixel.
    QSizeF size = pagePoints(page) / PageGeometry::PointsPerInch * dpi;
    if (m_quarterTurns % 2)
        size.transpose();
    return QSizeF(qMax<qreal>(1, size.width()), qMax<qreal>(1, size.height()));
}

void ContinuousLayout::place(qreal dpi)
{
    const int count = m_slots.size();
    // y is the top of the next row. With single pages 100 and 200 high, page 1 sits at Gap, page 2
    // at 100+2*Gap, and y ends at 300+3*Gap, the scene height.
    qreal y = Gap;
    qreal left = 0;
    qreal right = 0;
    const auto put = [&](int page, QRectF rect) {
        PageSlot &slot = m_slots[page - 1];
        slot.rect = rect;
        slot.frame->setRect(0, 0, rect.width(), rect.height());
        slot.frame->setPos(rect.topLeft());
        updateTransforms(page);
        centreText(slot);
        left = qMin(left, rect.left());
        right = qMax(right, rect.right());
    };
    // Facing pairs are 1-2, 3-4 and so on. The odd page ends Gap/2 left of x=0 and the even page
    // starts Gap/2 right of it; an odd last page stands alone on the left.
    for (int page = 1; page <= count; page += m_facing ? 2 : 1) {
        const QSizeF first = pagePixels(page, dpi);
        if (!m_facing) {
            put(page, QRectF(QPointF(-first.width() / 2, y), first));
            y += first.height() + Gap;
            continue;
        }
        put(page, QRectF(QPointF(-Gap / 2 - first.width(), y), first));
        qreal height = first.height();
        if (page + 1 <= count) {
            const QSizeF second = pagePixels(page + 1, dpi);
            put(page + 1, QRectF(QPointF(Gap / 2, y), second));
            height = qMax(height, second.height());
        }
        y += height + Gap;
    }
    // The scene width spans the leftmost to the rightmost page edge plus Gap on each side.
    m_view->setSceneRect(QRectF(left - Gap, 0, right - left + 2 * Gap, y));
}

QTransform ContinuousLayout::pageTransform(int page) const
{
    const PageSlot *slot = slotOf(page);
    const QSizeF points = pagePoints(page);
    // The slot rectangle is already turned, so with odd turns the page's own width is the slot's
    // height. The scale then converts points to slot pixels.
    const qreal unturnedWidth = m_quarterTurns % 2 ? slot->rect.height() : slot->rect.width();
    const qreal scale = unturnedWidth / qMax<qreal>(1e-6, points.width());
    QTransform transform;
    // The calls take effect in reverse order on a point: the page centre moves to the origin, then
    // it is scaled, rotated, and moved to the slot's centre.
    transform.translate(slot->rect.width() / 2, slot->rect.height() / 2);
    transform.rotate(90 * m_quarterTurns);
    transform.scale(scale, scale);
    transform.translate(-points.width() / 2, -points.height() / 2);
    return transform;
}

void ContinuousLayout::updateTransforms(int page)
{
    PageSlot &slot = m_slots[page - 1];
    // Search hits are in page points and turn with the page.
    slot.highlights->setTransform(pageTransform(page));
    const QPixmap pixmap = slot.picture->pixmap();
    if (pixmap.isNull())
        return;
    // The size is taken in device-independent pixels, so a high-density pixmap is not shown at
    // twice its size.
    const QSizeF picture = QSizeF(pixmap.size()) / pixmap.devicePixelRatioF();
    // The picture fills its slot whatever it was rendered for: after a zoom it is shown scaled until
    // the page arrives at the new resolution.
    const qreal unturnedWidth = m_quarterTurns % 2 ? slot.rect.height() : slot.rect.width();
    // A picture rendered 400 wide in a slot now 600 wide is scaled by 1.5.
    const qreal scale = unturnedWidth / qMax<qreal>(1, picture.width());
    QTransform transform;
    transform.translate(slot.rect.width() / 2, slot.rect.height() / 2);
    transform.rotate(90 * m_quarterTurns);
    transform.scale(scale, scale);
    transform.translate(-picture.width() / 2, -picture.height() / 2);
    slot.picture->setTransform(transform);
}

void ContinuousLayout::centreText(PageSlot &slot)
{
    const QRectF bounds = slot.text->boundingRect();
    slot.text->setPos((slot.rect.width() - bounds.width()) / 2, (slot.rect.height() - bounds.height()) / 2);
}

QRectF ContinuousLayout::pageRect(int page) const
{
    const PageSlot *slot = slotOf(page);
    return slot ? slot->rect : QRectF();
}

int ContinuousLayout::pageAt(QPointF point) const
{
    // The result is -1 when there are no slots; a point inside a slot has distance 0.
    int best = -1;
    qreal bestDistance = 0;
    for (int i = 0; i < m_slots.size(); ++i) {
        const QRectF &r = m_slots.at(i).rect;
        // The slots go down the scene: once one starts farther below the point than the nearest so
        // far, none after it is nearer.
        if (best > 0 && r.top() - point.y() > bestDistance)
            break;
        // dx is 0 while x lies within the slot's horizontal extent; dy works the same way
        // vertically.
        const qreal dx = qMax<qreal>(0, qMax(r.left() - point.x(), point.x() - r.right()));
        const qreal dy = qMax<qreal>(0, qMax(r.top() - point.y(), point.y() - r.bottom()));
        // The straight distance: beside a short page of a pair, the point under it belongs to it,
        // not to the taller page beside it.
        const qreal distance = std::hypot(dx, dy);
        // On equal distances the earlier page is kept.
        if (best < 0 || distance < bestDistance) {
            best = i + 1;
            bestDistance = distance;
        }
    }
    return best;
}

QList<int> ContinuousLayout::pagesIn(const QRectF &sceneRect) const
{
    QList<int> pages;
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots.at(i).rect.intersects(sceneRect))
            pages << i + 1;
    }
    return pages;
}

qreal ContinuousLayout::fitScale(int page, int pagesCount, PageFit fit, qreal dpi, QSize viewport) const
{
    // A result of 0 means no fit-based zoom.
    if (fit == PageFit::None || page < 1)
        return 0;
    // The pages' own extent at zoom 1; the gaps around and between them do not scale.
    QSizeF size = pagePixels(page, dpi);
    qreal gaps = 2 * Gap;
    if (m_facing) {
        // In facing mode the pair starts at the odd page: page 4 measures pages 3 and 4 together.
        const int first = page % 2 ? page : page - 1;
        size = pagePixels(first, dpi);
        if (first + 1 <= pagesCount) {
            const QSizeF second = pagePixels(first + 1, dpi);
            size = QSizeF(size.width() + second.width(), qMax(size.height(), second.height()));
            gaps += Gap;
        }
    }
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    // For example, a page 800 pixels wide at zoom 1 in a viewport 1000 wide gives (1000 - 2*Gap) /
    // 800.
    const qreal byWidth = (viewport.width() - gaps) / size.width();
    const qreal byHeight = (viewport.height() - 2 * Gap) / size.height();
    const qreal scale = fit == PageFit::Width ? byWidth : qMin(byWidth, byHeight);
    // A viewport smaller than the gaps would give a negative scale, which is returned as 0.
    return scale > 0 ? scale : 0;
}

QRectF ContinuousLayout::pagePart(int page, const QRectF &sceneRect) const
{
    const PageSlot *slot = slotOf(page);
    if (!slot || slot->rect.isEmpty())
        return QRectF();
    const QSizeF points = pagePoints(page);
    if (points.width() <= 0 || points.height() <= 0)
        return QRectF();
    // In the page's own (unturned) points, through the transform of its hits.
    const QRectF part = slot->highlights->mapRectFromScene(sceneRect) & QRectF(QPointF(0, 0), points);
    // The result is in fractions of the page: the right half of a page gives (0.5, 0, 0.5, 1).
    return QRectF(part.x() / points.width(), part.y() / points.height(), part.width() / points.width(),
                  part.height() / points.height());
}

QPixmap ContinuousLayout::pixmap(int page) const
{
    const PageSlot *slot = slotOf(page);
    return slot ? slot->picture->pixmap() : QPixmap();
}

void ContinuousLayout::setPixmap(int page, const QPixmap &pixmap)
{
    PageSlot *slot = slotOf(page);
    if (!slot)
        return;
    slot->picture->setPixmap(pixmap);
    // The new pixmap is fitted to its slot right away, whatever resolution it was rendered at.
    updateTransforms(page);
}

void ContinuousLayout::setText(int page, const QString &text)
{
    PageSlot *slot = slotOf(page);
    if (!slot)
        return;
    slot->text->setText(text);
    // Empty text hides the label, and the text is re-centred because its width has changed.
    slot->text->setVisible(!text.isEmpty());
    centreText(*slot);
}

QGraphicsItemGroup *ContinuousLayout::highlights(int page) const
{
    const PageSlot *slot = slotOf(page);
    return slot ? slot->highlights : nullptr;
}
