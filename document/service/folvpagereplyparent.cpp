#include "document/service/folvpagereplyparent.h"

#include "document/service/pagerasterizer.h"

#include <QUrlQuery>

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
    if (m_rasterizer && m_renderingDpi != m_dpi) {
        // The picture under way is no longer wanted: stop it and render the new resolution.
        cancelRendering();
        prepareRasterizer();
    }
    QUrl address = url();
    QUrlQuery query(address);
    if (!query.hasQueryItem(QStringLiteral("dpi")))
        return;
    query.removeAllQueryItems(QStringLiteral("dpi"));
    query.addQueryItem(QStringLiteral("dpi"), QString::number(dpi, 'g', 6));
    address.setQuery(query);
    setUrl(address);
}

qint64 FolvPageReplyParent::bytesAvailable() const
{
    const qint64 buffered = m_imageBuffer.isOpen() ? m_imageBuffer.bytesAvailable() : 0;
    return buffered + QNetworkReply::bytesAvailable();
}

qint64 FolvPageReplyParent::readData(char *data, qint64 maxSize)
{
    if (!m_imageBuffer.isOpen())
        return -1;
    return m_imageBuffer.read(data, maxSize);
}

void FolvPageReplyParent::prepareRasterizer()
{
    if (m_dpi < 0) {
        if (m_width < 0 || m_height < 0) {
            m_dpi = 9.6;
        } else {
            const QSizeF points = PageRasterizer::pageSize(m_pdf);
            const double widthInches = points.width() / 72.0;
            const double heightInches = points.height() / 72.0;
            if (widthInches <= 0 || heightInches <= 0) {
                // Not a PDF we can read: render at the default, which fails the same way.
                m_dpi = 9.6;
            } else {
                // A landscape page goes into a portrait box (a sheet of paper) turned, long side
                // along the long side; a landscape box (a picture in a web page) takes it as it is.
                if (heightInches < widthInches && m_width < m_height)
                    std::swap(m_width, m_height);
                m_dpi = qMin(m_width / widthInches, m_height / heightInches);
            }
        }
    }
    m_renderingDpi = m_dpi;
    PageRasterizer::Options options;
    options.pool = m_pool;
    options.memory = m_memory;
    options.priority = m_priority;
    options.maxPixels = m_maxPixels;
    m_rasterizer = new PageRasterizer(m_pdf, m_dpi, m_mono, options, this);
    connect(m_rasterizer, &PageRasterizer::pageReady, this, &FolvPageReplyParent::processPageImage);
}

void FolvPageReplyParent::processPageImage(QByteArray image)
{
    m_reductionFactor = 1.0;
    double reduction = 1.0;
    bool timedOut = false;
    QImage picture;
    if (m_rasterizer) {
        reduction = m_rasterizer->reductionFactor();
        picture = m_rasterizer->picture();
        timedOut = m_rasterizer->timedOut();
        m_rasterizer->disconnect(this);
        m_rasterizer->deleteLater();
        m_rasterizer = nullptr;
    }

    if (m_renderingDpi != m_dpi) {
        // The wanted resolution changed meanwhile: this image is stale.
        prepareRasterizer();
        return;
    }

    if (timedOut) {
        failWith(ContentNotFoundError, QStringLiteral("Error: rendering the page took too long"));
        return;
    }
    if (image.isEmpty()) {
        failWith(ContentNotFoundError, QStringLiteral("Error: unable to save image to buffer"));
        return;
    }

    m_reductionFactor = reduction;
    m_picture = picture;
    m_imageBuffer.close();
    m_imageBuffer.setData(image);
    m_imageBuffer.open(QIODevice::ReadOnly);
    setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("img/bmp"));
    setHeader(QNetworkRequest::ContentLengthHeader, image.size());
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArray("Ok"));
    emit metaDataChanged();
    emit readyRead();
    setFinished(true);
    emit finished();
}

void FolvPageReplyParent::failWith(NetworkError code, const QString &text)
{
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
