/*
 * Keeps a state per page (empty, loading, shown, refused or failed) beside the layout's slots, and
 * drives the page-image requests from it. Each update sorts the pages by where their slots lie
 * against three rectangles. Pages in view are asked for at the current page's priority and those
 * ahead at read-ahead priority. The others lose their requests and, outside the kept rectangle,
 * their pictures. A finished reply puts its picture, or the refusal or error text, into the slot
 * and feeds the thumbnails; a picture that was not decoded is asked for again at half the
 * resolution. The states are numbered from 1 like the slots, so reset must follow each rebuild of
 * the slots.
 */
#include "viewer/continuouspictures.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/renderpool.h"
#include "document/service/webapiprotocolreply.h"
#include "viewer/continuouslayout.h"
#include "viewer/pageloader.h"
#include "viewer/thumbnailfetcher.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWidget>

// With QtWarningMsg as the default level, the qCDebug lines below print nothing unless the logging
// rules enable this category.
Q_LOGGING_CATEGORY(lcContinuous, "folvane.viewer.continuous", QtWarningMsg)

namespace {

// The lowest resolution at which a page is asked for: that of the thumbnails.
constexpr qreal LowestDpi = ThumbnailFetcher::ThumbnailDpi;

// Null both for a null request and for a request whose inner reply is not a FolvPageReply, since
// qobject_cast yields null for other types.
FolvPageReply *pageReplyOf(WebApiProtocolReply *request)
{
    return request ? qobject_cast<FolvPageReply *>(request->reply()) : nullptr;
}

// Goes through a QImage because the pixels are inverted there, then sets the source's device pixel
// ratio back so the picture keeps its logical size.
QPixmap inverted(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage();
    image.invertPixels();
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

} // namespace

ContinuousPictures::ContinuousPictures(ContinuousLayout *layout, QWidget *view, const QUrl &url,
                                       QNetworkAccessManager *network, ThumbnailFetcher *thumbnails,
                                       QObject *parent)
    : QObject(parent), m_layout(layout), m_view(view), m_url(url), m_network(network),
      m_thumbnails(thumbnails)
{
}

// Each running request is abandoned, which disconnects it from this object, so no finish can reach
// the page states as they are destroyed.
ContinuousPictures::~ContinuousPictures()
{
    for (int page = 1; page <= m_pages.size(); ++page)
        cancel(page);
}

// Never below 1, so the request never asks for fewer pixels than the logical resolution; at a
// ratio of 2, a view at 96 dpi asks for 192.
qreal ContinuousPictures::pixelRatio() const
{
    return qMax<qreal>(1, m_view->devicePixelRatioF());
}

// Pages are numbered from 1: page 0 or a page past the count gives null.
ContinuousPictures::PageState *ContinuousPictures::stateOf(int page)
{
    return page >= 1 && page <= m_pages.size() ? &m_pages[page - 1] : nullptr;
}

const ContinuousPictures::PageState *ContinuousPictures::stateOf(int page) const
{
    return page >= 1 && page <= m_pages.size() ? &m_pages[page - 1] : nullptr;
}

// Cancels while the old states still exist, then clears before resizing, because resize alone
// would keep the old states of the pages that remain; every state starts Empty with no reply.
void ContinuousPictures::reset(int count)
{
    for (int page = 1; page <= m_pages.size(); ++page)
        cancel(page);
    m_pages.clear();
    m_pages.resize(count);
    for (int page = 1; page <= count; ++page)
        m_layout->setText(page, tr("Loading..."));
}

bool ContinuousPictures::hasPicture(int page) const
{
    const PageState *state = stateOf(page);
    return state && state->state == State::Shown;
}

bool ContinuousPictures::hasFailed(int page) const
{
    const PageState *state = stateOf(page);
    return state && (state->state == State::Refused || state->state == State::Failed);
}

// A page counts while it has a reply, whatever its state, so a shown page being asked for at a new
// resolution is listed too.
QList<int> ContinuousPictures::pagesLoading() const
{
    QList<int> pages;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i).reply)
            pages << i + 1;
    }
    return pages;
}

QImage ContinuousPictures::picture(int page) const
{
    // Only a shown page gives its picture, and while inverted it is the inverted one that the slot
    // holds.
    return hasPicture(page) ? m_layout->pixmap(page).toImage() : QImage();
}

void ContinuousPictures::update(const QRectF &visible, const QRectF &ahead, const QRectF &kept, qreal dpi)
{
    // Stored first, because finish compares each arriving picture's resolution with it to mark the
    // picture as lowered.
    m_viewDpi = dpi;
    for (int page = 1; page <= m_pages.size(); ++page) {
        const QRectF rect = m_layout->pageRect(page);
        if (rect.intersects(visible))
            request(page, dpi, true);
        else if (rect.intersects(ahead))
            request(page, dpi, false);
        else {
            // A page between the ahead and kept rectangles loses its request but keeps its
            // picture.
            cancel(page);
            if (!rect.intersects(kept))
                release(page);
        }
    }
}

void ContinuousPictures::clear()
{
    for (int page = 1; page <= m_pages.size(); ++page) {
        cancel(page);
        release(page);
    }
}

void ContinuousPictures::request(int page, qreal dpi, bool inView)
{
    // Refused and failed pages are never asked for here; only reload returns them to Empty. A
    // running request at the same resolution is kept and only raised to the current page's
    // priority, never lowered.
    PageState &slot = m_pages[page - 1];
    if (slot.state == State::Refused || slot.state == State::Failed)
        return;
    // A request at another resolution is replaced, and given up only once its successor is out.
    WebApiProtocolReply *replaced = nullptr;
    if (slot.reply) {
        if (qFuzzyCompare(slot.dpi, dpi)) {
            if (inView)
                if (FolvPageReply *pageReply = pageReplyOf(slot.reply))
                    pageReply->setRenderPriority(RenderPriority::CurrentPage);
            return;
        }
        replaced = slot.reply;
        slot.reply = nullptr;
    } else if (slot.state == State::Shown &&
               (qFuzzyCompare(slot.dpi, dpi) || (slot.lowered && slot.dpi < dpi))) {
        // Shown at this resolution, or at the lowered one the memory allowed.
        return;
    }
    // The network manager is a QPointer, so it is null once destroyed; nothing is sent then, but a
    // replaced request is still given up and a loading page goes back to Empty so that a later
    // update asks again.
    if (!m_network || dpi <= 0) {
        if (replaced) {
            if (slot.state == State::Loading)
                slot.state = State::Empty;
            abandon(replaced);
        }
        return;
    }
    // Asked for in device pixels: at 144 dpi with a ratio of 2, the request is for 288 dpi.
    DocumentApi::Request built = DocumentApi::pageDisplay(m_url, page, dpi * pixelRatio());
    if (!inView)
        built.request.setPriority(QNetworkRequest::LowPriority);
    WebApiProtocolReply *reply = DocumentApi::send(m_network, built);
    // Parented to this object, so the reply goes with it at the latest.
    reply->setParent(this);
    if (FolvPageReply *pageReply = pageReplyOf(reply)) {
        pageReply->setOwner(this);
        pageReply->setPageNumber(page);
        pageReply->setViewFactor(1);
        pageReply->setRenderPriority(inView ? RenderPriority::CurrentPage : RenderPriority::ReadAhead);
    }
    slot.reply = reply;
    // Stored in logical dpi, the same unit as the dpi of later calls, which are compared with it.
    slot.dpi = dpi;
    // A shown page stays Shown while its new request runs, so its old picture stays in the slot
    // and hasPicture still holds.
    if (slot.state == State::Empty)
        slot.state = State::Loading;
    // The reply is captured so that finish can tell the page's current request from one that has
    // been replaced.
    connect(reply, &WebApiProtocolReply::finished, this, [this, page, reply] { finish(page, reply); });
    // The new request has found the page's download under way (or the page in the store): the old
    // one can go without the page being downloaded again.
    if (replaced)
        abandon(replaced);
    qCDebug(lcContinuous) << "page" << page << "requested at" << dpi << "dpi" << (inView ? "" : "(ahead)");
}

void ContinuousPictures::cancel(int page)
{
    PageState *slot = stateOf(page);
    if (!slot || !slot->reply)
        return;
    WebApiProtocolReply *reply = slot->reply;
    slot->reply = nullptr;
    // A shown page keeps its picture; only a page without one goes back to Empty.
    if (slot->state == State::Loading)
        slot->state = State::Empty;
    abandon(reply);
}

void ContinuousPictures::abandon(WebApiProtocolReply *reply)
{
    // Drops every connection from the reply to this object, the finish lambda included, so an
    // abandoned reply never reaches finish.
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isRunning()) {
        reply->deleteLater();
        return;
    }
    // A download that has begun goes on into the page store.
    connect(reply, &WebApiProtocolReply::finished, reply, &QObject::deleteLater);
    reply->abort();
}

void ContinuousPictures::release(int page)
{
    // Only a shown page has a picture to let go of; the page goes back to Empty with the loading
    // text, so the next update that reaches it asks again.
    PageState *slot = stateOf(page);
    if (!slot || slot->state != State::Shown)
        return;
    m_layout->setPixmap(page, QPixmap());
    slot->state = State::Empty;
    slot->dpi = 0;
    m_layout->setText(page, tr("Loading..."));
}

qint64 ContinuousPictures::releaseOutside(const QRectF &visible)
{
    qint64 bytes = 0;
    for (int page = 1; page <= m_pages.size(); ++page) {
        if (m_pages.at(page - 1).state != State::Shown || m_layout->pageRect(page).intersects(visible))
            continue;
        const QPixmap pixmap = m_layout->pixmap(page);
        // Width times height times bytes per pixel, at least 1, counted in 64 bits: a 1200 by 1600
        // picture at 32 bits counts 7,680,000 bytes.
        bytes += qint64(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
        release(page);
    }
    return bytes;
}

void ContinuousPictures::finish(int page, WebApiProtocolReply *reply)
{
    PageState *slot = stateOf(page);
    // A reply that is no longer the page's current one is ignored.
    if (!slot || slot->reply != reply)
        return;
    slot->reply = nullptr;
    // deleteLater defers the deletion, so the reply can still be read below.
    reply->deleteLater();

    const QNetworkReply::NetworkError code = reply->error();
    if (code != QNetworkReply::NoError) {
        qCDebug(lcContinuous) << "page" << page << "failed:" << code;
        m_layout->setPixmap(page, QPixmap());
        // Only these two codes count as a refusal; any other error is a failure. Neither is asked
        // for again until reload.
        const bool refused = code == QNetworkReply::ContentAccessDenied ||
                             code == QNetworkReply::ContentOperationNotPermittedError;
        slot->state = refused ? State::Refused : State::Failed;
        // As on the single page: the server is named only when it answered with an error.
        const QString text = refused ? tr("Access is denied")
                                     : tr("Error loading page\n%1").arg(PageLoader::errorMessage(reply));
        m_layout->setText(page, text);
        m_thumbnails->requestThumbnail(page, true);
        emit pageFailed(page);
        emit pageDisplayFailed(page, text);
        return;
    }

    FolvPageReply *pageReply = pageReplyOf(reply);
    QImage image = pageReply ? pageReply->picture() : QImage();
    // A reply that is not a FolvPageReply carries the image file itself, which is decoded from its
    // body.
    if (image.isNull() && !pageReply && reply->reply())
        image.loadFromData(reply->reply()->readAll());
    const qreal reduction = pageReply ? pageReply->reductionFactor() : 1.0;
    const qreal dpi = slot->dpi;
    if (image.isNull()) {
        // Not decoded (too large for the memory there is): ask again at half the resolution.
        if (slot->state == State::Loading)
            slot->state = State::Empty;
        // A page asked for at 4L dpi, where L is the thumbnails' resolution, is tried again at 2L
        // and then at L; once half would fall below L, no request is made here.
        if (dpi / 2 >= LowestDpi)
            request(page, dpi / 2, true);
        return;
    }
    // The thumbnails are told the picture's resolution in device pixels divided by the reduction:
    // 150 dpi at a ratio of 2 with a reduction of 2 gives 150. When the picture is not taken, the
    // thumbnail is asked for on its own.
    if (!m_thumbnails->thumbnailFromPicture(page, image, dpi * pixelRatio() / reduction))
        m_thumbnails->requestThumbnail(page, true);
    // Inverted before it goes into the slot, matching the pictures that setInverted has already
    // turned.
    if (m_inverted)
        image.invertPixels();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(pixelRatio());
    slot->state = State::Shown;
    // With the view at 200 dpi, a picture halved to 100 is lowered. Request then skips this page
    // at any higher resolution, so a halved page is not asked for again at every update. Zooming
    // below 100 asks anew.
    slot->lowered = dpi < m_viewDpi && !qFuzzyCompare(dpi, m_viewDpi);
    m_layout->setPixmap(page, pixmap);
    m_layout->setText(page, QString());
    emit pageAnswered(page);
    emit pageDisplayed(page);
}

void ContinuousPictures::reload(int page, qreal dpi)
{
    PageState *slot = stateOf(page);
    if (!slot)
        return;
    // Unlike cancel, this also returns a refused or failed page to Empty, so request will send it
    // again.
    cancel(page);
    m_layout->setPixmap(page, QPixmap());
    slot->state = State::Empty;
    m_layout->setText(page, tr("Loading..."));
    request(page, dpi, true);
}

void ContinuousPictures::setInverted(bool invert)
{
    if (invert == m_inverted)
        return;
    m_inverted = invert;
    // Inverts the pictures already in the slots in place; inverting twice restores them.
    for (int page = 1; page <= m_pages.size(); ++page) {
        const QPixmap pixmap = m_layout->pixmap(page);
        if (!pixmap.isNull())
            m_layout->setPixmap(page, inverted(pixmap));
    }
}
