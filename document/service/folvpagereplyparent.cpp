/*
 * Serves a locally rendered page picture as if it were an HTTP answer. prepareRasterizer starts a
 * PageRasterizer on the held PDF and connects its pageReady to processPageImage. processPageImage
 * takes the result, starts again when the wanted resolution changed meanwhile, adopts a fitted
 * resolution, and then either fails through failWith or opens the body and emits the usual reply
 * signals. readData and bytesAvailable then stream the BMP out of m_page from m_bodyPosition.
 * setDpi and the destructor may cancel a rendering that is still running.
 */
#include "document/service/folvpagereplyparent.h"

#include "document/service/pagerasterizer.h"

#include <QUrlQuery>

#include <utility>

// m_maxPixels starts at the rasterizer's own limit; setMaxPixels changes it only for renderings
// started later.
FolvPageReplyParent::FolvPageReplyParent(RenderPool *pool, MemoryManager *memory, QObject *parent)
    : QNetworkReply(parent), m_pool(pool), m_memory(memory), m_maxPixels(PageRasterizer::MaxPixels)
{
}

FolvPageReplyParent::~FolvPageReplyParent()
{
    // Nobody waits for the picture any more.
    cancelRendering();
}

bool FolvPageReplyParent::cancelRendering()
{
    if (!m_rasterizer)
        return false;
    // Disconnecting before the delete means a pageReady from this worker can no longer reach
    // processPageImage.
    m_rasterizer->disconnect(this);
    delete m_rasterizer;
    m_rasterizer = nullptr;
    return true;
}

void FolvPageReplyParent::setRenderPriority(RenderPriority priority)
{
    m_priority = priority;
    if (m_rasterizer)
        m_rasterizer->setPriority(priority);
}

void FolvPageReplyParent::setDpi(double dpi)
{
    m_dpi = dpi;
    // Restarts only on a real change: a rendering running at 72 that gets setDpi(150) is replaced,
    // but setDpi(72) leaves it running.
    if (m_rasterizer && m_renderingDpi != m_dpi) {
        // The picture under way is no longer wanted: stop it and render the new resolution.
        cancelRendering();
        prepareRasterizer();
    }
    QUrl address = url();
    QUrlQuery query(address);
    // Only a URL that already carries "dpi" is rewritten; a reply sized by width and height keeps
    // its query unchanged.
    if (!query.hasQueryItem(QStringLiteral("dpi")))
        return;
    query.removeAllQueryItems(QStringLiteral("dpi"));
    // The 'g' format with 6 digits writes 150 as "150" and 96.5 as "96.5".
    query.addQueryItem(QStringLiteral("dpi"), QString::number(dpi, 'g', 6));
    address.setQuery(query);
    setUrl(address);
}

qint64 FolvPageReplyParent::bytesAvailable() const
{
    // What is left of the BMP is its size minus what was already read; before delivery or after
    // closeBody only the base class's own buffered bytes count.
    const qint64 body = m_bodyOpen ? m_page.bmpSize() - m_bodyPosition : 0;
    return body + QNetworkReply::bytesAvailable();
}

qint64 FolvPageReplyParent::readData(char *data, qint64 maxSize)
{
    // Returning -1 tells QIODevice that there is nothing to read.
    if (!m_bodyOpen)
        return -1;
    const qint64 read = m_page.readBmp(m_bodyPosition, data, maxSize);
    m_bodyPosition += read;
    return read;
}

void FolvPageReplyParent::closeBody()
{
    m_bodyOpen = false;
}

void FolvPageReplyParent::prepareRasterizer()
{
    PageRasterizer::Options options;
    options.pool = m_pool;
    options.memory = m_memory;
    options.priority = m_priority;
    options.maxPixels = m_maxPixels;
    // Three cases: a given dpi is used as it is; a negative dpi with a missing width or height
    // becomes 9.6; with both width and height present, m_dpi stays negative and the worker picks
    // the resolution.
    if (m_dpi < 0) {
        if (m_width < 0 || m_height < 0) {
            m_dpi = 9.6;
        } else {
            // The worker fits the page into the box; the resolution is known with the picture.
            options.fitWidth = m_width;
            options.fitHeight = m_height;
        }
    }
    // This records the value the rendering started with, so processPageImage and setDpi can
    // recognise a stale result. In the fitted case it stays negative, just like m_dpi.
    m_renderingDpi = m_dpi;
    m_rasterizer = new PageRasterizer(m_pdf, m_dpi, m_mono, options, this);
    connect(m_rasterizer, &PageRasterizer::pageReady, this, &FolvPageReplyParent::processPageImage);
}

void FolvPageReplyParent::processPageImage()
{
    // The factor is reset so that a failure reports 1.
    m_reductionFactor = 1.0;
    RenderOutcome outcome = RenderOutcome::NothingRendered;
    RenderedPage page;
    double fittedDpi = m_dpi;
    bool turned = false;
    // When no rasterizer is present, the outcome stays NothingRendered and the reply fails through
    // the default branch.
    if (m_rasterizer) {
        outcome = m_rasterizer->outcome();
        page = m_rasterizer->page();
        fittedDpi = m_rasterizer->dpi();
        turned = m_rasterizer->turned();
        m_rasterizer->disconnect(this);
        // deleteLater is used because this slot runs inside the worker's own pageReady signal.
        m_rasterizer->deleteLater();
        m_rasterizer = nullptr;
    }

    // The result is compared with the resolution wanted now; when they differ, nothing is
    // delivered and a new rendering starts.
    if (m_renderingDpi != m_dpi) {
        // The wanted resolution changed meanwhile: this image is stale.
        prepareRasterizer();
        return;
    }
    if (m_dpi < 0) {
        // Fitted into the box: from now on the resolution is the fitted one, and a landscape page
        // keeps the turned box.
        m_dpi = m_renderingDpi = fittedDpi;
        if (turned)
            std::swap(m_width, m_height);
    }

    switch (outcome) {
    case RenderOutcome::Rendered:
        break;
    case RenderOutcome::TimedOut:
        failWith(ContentNotFoundError, tr("Error: rendering the page took too long"));
        return;
    case RenderOutcome::WorkerStopped:
        failWith(ContentNotFoundError, tr("Error: the page renderer stopped on this page"));
        return;
    case RenderOutcome::NoWorker:
        failWith(ContentNotFoundError, tr("Error: the page renderer could not be started"));
        return;
    default:
        failWith(ContentNotFoundError, tr("Error: unable to save image to buffer"));
        return;
    }

    m_reductionFactor = page.reductionFactor();
    m_page = page;
    // The body is read from its start.
    m_bodyPosition = 0;
    m_bodyOpen = true;
    setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("img/bmp"));
    setHeader(QNetworkRequest::ContentLengthHeader, m_page.bmpSize());
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArray("Ok"));
    emit metaDataChanged();
    emit readyRead();
    // setFinished comes before finished(), so listeners already see isFinished() as true.
    setFinished(true);
    emit finished();
}

void FolvPageReplyParent::failWith(NetworkError code, const QString &text)
{
    // setError goes first, so error() and errorString() already hold the code when the
    // errorOccurred listeners run.
    setError(code, text);
    emit errorOccurred(code);
    // Listeners may still use the older signal, which Qt's own replies emit as well.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    emit error(code);
    QT_WARNING_POP
    setFinished(true);
    emit finished();
}
