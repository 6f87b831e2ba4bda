#include "viewer/continuousview.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/renderpool.h"
#include "document/service/webapiprotocolreply.h"
#include "viewer/navigator.h"
#include "viewer/scaler.h"
#include "viewer/thumbnailfetcher.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPen>
#include <QScrollBar>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcContinuous, "folvane.viewer.continuous", QtWarningMsg)

namespace {

// The lowest resolution at which a page is asked for: that of the thumbnails.
constexpr qreal LowestDpi = ThumbnailFetcher::ThumbnailDpi;
// Pictures farther than this many screens from the view are released.
constexpr qreal KeptScreens = 3;

FolvPageReply *pageReplyOf(WebApiProtocolReply *request)
{
    return request ? qobject_cast<FolvPageReply *>(request->reply()) : nullptr;
}

QString errorMessage(WebApiProtocolReply *reply)
{
    const QNetworkReply *inner = reply->reply();
    const int status = inner ? inner->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    QString message =
        status == 0 || status == 200 || !inner
            ? reply->errorString()
            : QString::fromUtf8(inner->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    return message.size() > 64 ? message.left(64) + QStringLiteral("...") : message;
}

QPixmap inverted(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage();
    image.invertPixels();
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

} // namespace

ContinuousView::ContinuousView(QGraphicsView *view, const QUrl &url, QNetworkAccessManager *network,
                               PageGeometry *geometry, ThumbnailFetcher *thumbnails, Navigator *navigator,
                               Scaler *scaler, QObject *parent)
    : QObject(parent), m_view(view), m_scene(new QGraphicsScene(this)), m_url(url), m_network(network),
      m_geometry(geometry), m_thumbnails(thumbnails), m_navigator(navigator), m_scaler(scaler),
      m_fitTimer(new QTimer(this))
{
    m_view->setScene(m_scene);
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, [this] {
        if (m_fit != PageFit::None)
            applyFit();
        relayout();
    });
    for (QScrollBar *bar : {m_view->verticalScrollBar(), m_view->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!m_scrolling)
                m_pinned = false;
            updateVisiblePages();
        });
    }
}

ContinuousView::~ContinuousView()
{
    for (PageSlot &slot : m_slots)
        cancel(slot);
}

qreal ContinuousView::logicalDpi() const
{
    return m_view->logicalDpiX();
}

qreal ContinuousView::pixelRatio() const
{
    return qMax<qreal>(1, m_view->devicePixelRatioF());
}

qreal ContinuousView::viewDpi() const
{
    return logicalDpi() * m_scaler->value();
}

int ContinuousView::pagesCount() const
{
    return qMax(1, qMax(m_navigator->max(), m_geometry->pagesCount()));
}

QSizeF ContinuousView::pagePixels(int page) const
{
    // Without the sizes answer every page takes the first page's size.
    const int known = m_geometry->hasPageSize(page) ? page : 1;
    QSizeF size = m_geometry->pixelSize(known, viewDpi());
    if (m_quarterTurns % 2)
        size.transpose();
    return QSizeF(qMax<qreal>(1, size.width()), qMax<qreal>(1, size.height()));
}

ContinuousView::PageSlot *ContinuousView::slotOf(int page)
{
    return page >= 1 && page <= m_slots.size() ? &m_slots[page - 1] : nullptr;
}

const ContinuousView::PageSlot *ContinuousView::slotOf(int page) const
{
    return page >= 1 && page <= m_slots.size() ? &m_slots[page - 1] : nullptr;
}

QRectF ContinuousView::pageRect(int page) const
{
    const PageSlot *slot = slotOf(page);
    return slot ? slot->rect : QRectF();
}

bool ContinuousView::hasPicture(int page) const
{
    const PageSlot *slot = slotOf(page);
    return slot && slot->state == SlotState::Shown;
}

QList<int> ContinuousView::pagesLoading() const
{
    QList<int> pages;
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots.at(i).reply)
            pages << i + 1;
    }
    return pages;
}

QImage ContinuousView::picture(int page) const
{
    const PageSlot *slot = slotOf(page);
    return slot && slot->state == SlotState::Shown ? slot->picture->pixmap().toImage() : QImage();
}

int ContinuousView::pageAt(QPointF point) const
{
    int best = -1;
    qreal bestDistance = 0;
    for (int i = 0; i < m_slots.size(); ++i) {
        const QRectF &r = m_slots.at(i).rect;
        const qreal dx = qMax<qreal>(0, qMax(r.left() - point.x(), point.x() - r.right()));
        const qreal dy = qMax<qreal>(0, qMax(r.top() - point.y(), point.y() - r.bottom()));
        // Rows first: a point beside a page belongs to it before a page above or below.
        const qreal distance = dy * 1e6 + dx;
        if (best < 0 || distance < bestDistance) {
            best = i + 1;
            bestDistance = distance;
        }
        if (r.top() > point.y() + r.height() + Gap)
            break;
    }
    return best;
}

int ContinuousView::pageInMiddle() const
{
    return pageAt(m_view->mapToScene(m_view->viewport()->rect().center()));
}

// --- layout -------------------------------------------------------------------------------------------

void ContinuousView::setActive(bool active, bool pageShown)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        for (PageSlot &slot : m_slots) {
            cancel(slot);
            release(slot);
        }
        return;
    }
    // A page the single page has shown is not a new navigation.
    m_announcedPage = pageShown ? m_navigator->current() : -1;
    buildSlots();
    refit();
}

void ContinuousView::refit()
{
    // The page in the middle stays where the reader is while the pages change size.
    m_pinned = true;
    if (m_fit != PageFit::None)
        applyFit();
    relayout();
}

void ContinuousView::setFacing(bool facing)
{
    if (facing == m_facing)
        return;
    m_facing = facing;
    if (!m_active)
        return;
    refit();
}

void ContinuousView::buildSlots()
{
    const int count = pagesCount();
    if (count == m_slots.size())
        return;
    for (PageSlot &slot : m_slots)
        cancel(slot);
    m_slots.clear();
    m_scene->clear();
    m_slots.resize(count);
    QFont font = m_view->font();
    font.setPointSize(14);
    for (PageSlot &slot : m_slots) {
        slot.frame = new QGraphicsRectItem;
        slot.frame->setBrush(Qt::white);
        slot.frame->setPen(Qt::NoPen);
        slot.picture = new QGraphicsPixmapItem(slot.frame);
        slot.picture->setTransformationMode(Qt::SmoothTransformation);
        slot.text = new QGraphicsSimpleTextItem(slot.frame);
        slot.text->setFont(font);
        m_scene->addItem(slot.frame);
        setSlotText(slot, tr("Loading..."));
    }
}

void ContinuousView::layoutSlots()
{
    const int count = m_slots.size();
    qreal y = Gap;
    qreal left = 0;
    qreal right = 0;
    const auto place = [&](int page, QRectF rect) {
        PageSlot &slot = m_slots[page - 1];
        slot.rect = rect;
        slot.frame->setRect(0, 0, rect.width(), rect.height());
        slot.frame->setPos(rect.topLeft());
        updatePictureTransform(slot);
        setSlotText(slot, slot.text->text());
        left = qMin(left, rect.left());
        right = qMax(right, rect.right());
    };
    for (int page = 1; page <= count; page += m_facing ? 2 : 1) {
        const QSizeF first = pagePixels(page);
        if (!m_facing) {
            place(page, QRectF(QPointF(-first.width() / 2, y), first));
            y += first.height() + Gap;
            continue;
        }
        place(page, QRectF(QPointF(-Gap / 2 - first.width(), y), first));
        qreal height = first.height();
        if (page + 1 <= count) {
            const QSizeF second = pagePixels(page + 1);
            place(page + 1, QRectF(QPointF(Gap / 2, y), second));
            height = qMax(height, second.height());
        }
        y += height + Gap;
    }
    m_view->setSceneRect(QRectF(left - Gap, 0, right - left + 2 * Gap, y));
}

void ContinuousView::updatePictureTransform(PageSlot &slot)
{
    const QPixmap pixmap = slot.picture->pixmap();
    if (pixmap.isNull())
        return;
    const QSizeF picture = QSizeF(pixmap.size()) / pixmap.devicePixelRatioF();
    // The picture fills its slot whatever it was rendered for: after a zoom it is shown scaled until
    // the page arrives at the new resolution.
    const qreal unturnedWidth = m_quarterTurns % 2 ? slot.rect.height() : slot.rect.width();
    const qreal scale = unturnedWidth / qMax<qreal>(1, picture.width());
    QTransform transform;
    transform.translate(slot.rect.width() / 2, slot.rect.height() / 2);
    transform.rotate(90 * m_quarterTurns);
    transform.scale(scale, scale);
    transform.translate(-picture.width() / 2, -picture.height() / 2);
    slot.picture->setTransform(transform);
}

void ContinuousView::setSlotText(PageSlot &slot, const QString &text)
{
    slot.text->setText(text);
    slot.text->setVisible(!text.isEmpty());
    const QRectF bounds = slot.text->boundingRect();
    slot.text->setPos((slot.rect.width() - bounds.width()) / 2, (slot.rect.height() - bounds.height()) / 2);
}

void ContinuousView::relayout()
{
    if (m_hasZoomAnchor) {
        m_hasZoomAnchor = false;
        relayoutAround(m_zoomAnchor);
        return;
    }
    relayoutAround(QRectF(m_view->viewport()->rect()).center());
}

void ContinuousView::relayoutAround(QPointF viewAnchor)
{
    if (!m_active)
        return;
    const int anchorPage = m_slots.isEmpty() ? -1 : pageAt(m_view->mapToScene(viewAnchor.toPoint()));
    QPointF fraction;
    if (const PageSlot *slot = slotOf(anchorPage)) {
        const QPointF point = m_view->mapToScene(viewAnchor.toPoint());
        fraction = QPointF((point.x() - slot->rect.left()) / slot->rect.width(),
                           (point.y() - slot->rect.top()) / slot->rect.height());
    }
    buildSlots();
    m_scrolling = true;
    layoutSlots();
    if (m_pinned || !slotOf(anchorPage)) {
        scrollToPage(m_navigator->current());
    } else {
        const QRectF &rect = slotOf(anchorPage)->rect;
        const QPointF point(rect.left() + fraction.x() * rect.width(),
                            rect.top() + fraction.y() * rect.height());
        const QRectF scene = m_view->sceneRect();
        m_view->horizontalScrollBar()->setValue(qRound(point.x() - scene.left() - viewAnchor.x()));
        m_view->verticalScrollBar()->setValue(qRound(point.y() - scene.top() - viewAnchor.y()));
    }
    m_scrolling = false;
    updateVisiblePages();
}

void ContinuousView::setFit(PageFit fit)
{
    m_fit = fit;
    if (m_active && fit != PageFit::None)
        applyFit();
}

qreal ContinuousView::fitScale(PageFit fit) const
{
    const int page = m_navigator->current();
    if (fit == PageFit::None || page < 1)
        return 0;
    const auto sizeAtOne = [this](int p) {
        QSizeF size = m_geometry->pixelSize(m_geometry->hasPageSize(p) ? p : 1, logicalDpi());
        if (m_quarterTurns % 2)
            size.transpose();
        return size;
    };
    // The pages' own extent at zoom 1; the gaps around and between them do not scale.
    QSizeF size = sizeAtOne(page);
    qreal gaps = 2 * Gap;
    if (m_facing) {
        const int first = page % 2 ? page : page - 1;
        size = sizeAtOne(first);
        if (first + 1 <= pagesCount()) {
            const QSizeF second = sizeAtOne(first + 1);
            size = QSizeF(size.width() + second.width(), qMax(size.height(), second.height()));
            gaps += Gap;
        }
    }
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    const QSize viewport = m_view->viewport()->size();
    const qreal byWidth = (viewport.width() - gaps) / size.width();
    const qreal byHeight = (viewport.height() - 2 * Gap) / size.height();
    const qreal scale = fit == PageFit::Width ? byWidth : qMin(byWidth, byHeight);
    return scale > 0 ? scale : 0;
}

void ContinuousView::applyFit()
{
    const qreal scale = fitScale(m_fit);
    if (scale > 0)
        m_scaler->setValue(scale, true);
}

void ContinuousView::setInverted(bool invert)
{
    if (invert == m_inverted)
        return;
    m_inverted = invert;
    for (PageSlot &slot : m_slots) {
        if (!slot.picture->pixmap().isNull())
            slot.picture->setPixmap(inverted(slot.picture->pixmap()));
    }
}

void ContinuousView::setQuarterTurns(int turns)
{
    turns = ((turns % 4) + 4) % 4;
    if (turns == m_quarterTurns)
        return;
    m_quarterTurns = turns;
    if (!m_active)
        return;
    refit();
}

void ContinuousView::rotateLeft()
{
    setQuarterTurns(m_quarterTurns - 1);
}

void ContinuousView::rotateRight()
{
    setQuarterTurns(m_quarterTurns + 1);
}

// --- navigation ---------------------------------------------------------------------------------------

void ContinuousView::showCurrentPage()
{
    if (!m_active)
        return;
    const int page = m_navigator->current();
    if (page < 1)
        return;
    if (!m_followingScroll) {
        const int before = m_slots.size();
        buildSlots();
        if (m_slots.size() != before)
            layoutSlots();
        m_pinned = true;
        m_scrolling = true;
        scrollToPage(page);
        m_scrolling = false;
        updateVisiblePages();
    }
    if (page == m_announcedPage)
        return;
    m_announcedPage = page;
    emit pageNavigated(page);
    const PageSlot *slot = slotOf(page);
    if (slot && slot->state == SlotState::Shown)
        emit pageAnswered(page);
    else if (slot && (slot->state == SlotState::Refused || slot->state == SlotState::Failed))
        emit pageFailed(page);
    emit pageChanged(page);
}

void ContinuousView::scrollToPage(int page)
{
    const PageSlot *slot = slotOf(page);
    if (!slot)
        return;
    const QRectF scene = m_view->sceneRect();
    const QRectF &rect = slot->rect;
    const int viewportWidth = m_view->viewport()->width();
    const qreal x =
        rect.width() + 2 * Gap <= viewportWidth ? rect.center().x() - viewportWidth / 2.0 : rect.left() - Gap;
    m_view->horizontalScrollBar()->setValue(qRound(x - scene.left()));
    m_view->verticalScrollBar()->setValue(qRound(rect.top() - Gap - scene.top()));
}

void ContinuousView::scrollBy(int dy)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->value() + dy);
}

void ContinuousView::followMiddlePage()
{
    // Only the reader's scrolling moves the current page: after a jump the page's top is in view
    // even when the middle of the view shows the page after it.
    if (m_scrolling || m_pinned || m_slots.isEmpty())
        return;
    const int page = pageInMiddle();
    if (page < 1 || page == m_navigator->current())
        return;
    m_followingScroll = true;
    m_navigator->setCurrent(page);
    m_followingScroll = false;
}

// --- pictures -----------------------------------------------------------------------------------------

void ContinuousView::updateVisiblePages()
{
    if (!m_active || m_slots.isEmpty())
        return;
    const QRectF visible = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    const QRectF scene = m_view->sceneRect();
    const qreal screen = qMax<qreal>(1, visible.height());
    // One screen read ahead above and below, at the whole width of the pages.
    const QRectF ahead(scene.left(), visible.top() - screen, scene.width(), visible.height() + 2 * screen);
    const QRectF kept(scene.left(), visible.top() - KeptScreens * screen, scene.width(),
                      visible.height() + 2 * KeptScreens * screen);
    const qreal dpi = viewDpi();
    for (int page = 1; page <= m_slots.size(); ++page) {
        PageSlot &slot = m_slots[page - 1];
        if (slot.rect.intersects(visible))
            request(page, dpi, true);
        else if (slot.rect.intersects(ahead))
            request(page, dpi, false);
        else {
            cancel(slot);
            if (!slot.rect.intersects(kept))
                release(slot);
        }
    }
    followMiddlePage();
}

void ContinuousView::request(int page, qreal dpi, bool inView)
{
    PageSlot &slot = m_slots[page - 1];
    if (slot.state == SlotState::Refused || slot.state == SlotState::Failed)
        return;
    if (slot.reply) {
        if (qFuzzyCompare(slot.dpi, dpi)) {
            if (inView)
                if (FolvPageReply *pageReply = pageReplyOf(slot.reply))
                    pageReply->setRenderPriority(RenderPriority::CurrentPage);
            return;
        }
        cancel(slot);
    } else if (slot.state == SlotState::Shown &&
               (qFuzzyCompare(slot.dpi, dpi) || (slot.lowered && slot.dpi < dpi))) {
        // Shown at this resolution, or at the lowered one the memory allowed.
        return;
    }
    if (!m_network || dpi <= 0)
        return;
    DocumentApi::Request built = DocumentApi::pageDisplay(m_url, page, dpi * pixelRatio());
    if (!inView)
        built.request.setPriority(QNetworkRequest::LowPriority);
    WebApiProtocolReply *reply = DocumentApi::send(m_network, built);
    reply->setParent(this);
    if (FolvPageReply *pageReply = pageReplyOf(reply)) {
        pageReply->setOwner(this);
        pageReply->setPageNumber(page);
        pageReply->setViewFactor(1);
        pageReply->setRenderPriority(inView ? RenderPriority::CurrentPage : RenderPriority::ReadAhead);
    }
    slot.reply = reply;
    slot.dpi = dpi;
    if (slot.state == SlotState::Empty)
        slot.state = SlotState::Loading;
    connect(reply, &WebApiProtocolReply::finished, this, [this, page, reply] { finish(page, reply); });
    qCDebug(lcContinuous) << "page" << page << "requested at" << dpi << "dpi" << (inView ? "" : "(ahead)");
}

void ContinuousView::cancel(PageSlot &slot)
{
    WebApiProtocolReply *reply = slot.reply;
    if (!reply)
        return;
    slot.reply = nullptr;
    if (slot.state == SlotState::Loading)
        slot.state = SlotState::Empty;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isRunning()) {
        reply->deleteLater();
        return;
    }
    // A download that has begun goes on into the page store.
    connect(reply, &WebApiProtocolReply::finished, reply, &QObject::deleteLater);
    reply->abort();
}

void ContinuousView::release(PageSlot &slot)
{
    if (slot.state != SlotState::Shown)
        return;
    slot.picture->setPixmap(QPixmap());
    slot.state = SlotState::Empty;
    slot.dpi = 0;
    setSlotText(slot, tr("Loading..."));
}

qint64 ContinuousView::releasePictures()
{
    if (!m_active)
        return 0;
    const QRectF visible = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    qint64 bytes = 0;
    for (PageSlot &slot : m_slots) {
        if (slot.state != SlotState::Shown || slot.rect.intersects(visible))
            continue;
        const QPixmap pixmap = slot.picture->pixmap();
        bytes += qint64(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
        release(slot);
    }
    return bytes;
}

void ContinuousView::finish(int page, WebApiProtocolReply *reply)
{
    PageSlot *slot = slotOf(page);
    if (!slot || slot->reply != reply)
        return;
    slot->reply = nullptr;
    reply->deleteLater();

    const QNetworkReply::NetworkError code = reply->error();
    if (code != QNetworkReply::NoError) {
        qCDebug(lcContinuous) << "page" << page << "failed:" << code;
        slot->picture->setPixmap(QPixmap());
        const bool refused = code == QNetworkReply::ContentAccessDenied ||
                             code == QNetworkReply::ContentOperationNotPermittedError;
        slot->state = refused ? SlotState::Refused : SlotState::Failed;
        const QString text = refused ? tr("Access is denied")
                                     : tr("Error loading page\nServer replied: %1").arg(errorMessage(reply));
        setSlotText(*slot, text);
        m_thumbnails->requestThumbnail(page, true);
        emit pageFailed(page);
        emit pageDisplayFailed(page, text);
        return;
    }

    FolvPageReply *pageReply = pageReplyOf(reply);
    QImage image = pageReply ? pageReply->picture() : QImage();
    if (image.isNull() && !pageReply && reply->reply())
        image.loadFromData(reply->reply()->readAll());
    const qreal reduction = pageReply ? pageReply->reductionFactor() : 1.0;
    const qreal dpi = slot->dpi;
    if (image.isNull()) {
        // Not decoded (too large for the memory there is): ask again at half the resolution.
        if (slot->state == SlotState::Loading)
            slot->state = SlotState::Empty;
        if (dpi / 2 >= LowestDpi)
            request(page, dpi / 2, true);
        return;
    }
    if (!m_thumbnails->thumbnailFromPicture(page, image, dpi * pixelRatio() / reduction))
        m_thumbnails->requestThumbnail(page, true);
    if (m_inverted)
        image.invertPixels();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(pixelRatio());
    slot->picture->setPixmap(pixmap);
    slot->state = SlotState::Shown;
    slot->lowered = dpi < viewDpi() && !qFuzzyCompare(dpi, viewDpi());
    setSlotText(*slot, QString());
    updatePictureTransform(*slot);
    emit pageAnswered(page);
    emit pageDisplayed(page);
}

void ContinuousView::reloadCurrentPage()
{
    const int page = m_navigator->current();
    PageSlot *slot = slotOf(page);
    if (!m_active || !slot)
        return;
    cancel(*slot);
    slot->picture->setPixmap(QPixmap());
    slot->state = SlotState::Empty;
    setSlotText(*slot, tr("Loading..."));
    // A retry counts as a navigation to the page, as in the single page.
    m_announcedPage = -1;
    emit pageNavigated(page);
    m_announcedPage = page;
    request(page, viewDpi(), true);
}

// --- keys, wheel, resizes -----------------------------------------------------------------------------

bool ContinuousView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        int direction = 0;
        if (modifiers == Qt::NoModifier && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Space))
            direction = 1;
        else if ((modifiers == Qt::NoModifier && key->key() == Qt::Key_PageUp) ||
                 (modifiers == Qt::ShiftModifier && key->key() == Qt::Key_Space))
            direction = -1;
        if (direction != 0) {
            // A screen at a time here, not the page turn of the move actions' keys.
            if (event->type() == QEvent::KeyPress)
                scrollBy(direction * m_view->verticalScrollBar()->pageStep());
            event->accept();
            return true;
        }
    } else if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0) {
                m_zoomAnchor = wheel->position();
                m_hasZoomAnchor = true;
                m_pinned = false;
                if (delta > 0)
                    m_scaler->increase();
                else
                    m_scaler->decrease();
                m_hasZoomAnchor = false;
            }
            return true;
        }
    } else if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        if (m_active)
            m_fitTimer->start();
    }
    return QObject::eventFilter(watched, event);
}
