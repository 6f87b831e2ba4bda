#include "document/service/pagerasterizer.h"

#include "document/service/memorymanager.h"
#include "document/service/pdfengine.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtEndian>

namespace {

void askForMemory()
{
    if (MemoryManager *manager = MemoryManager::instance())
        manager->requestResources(MemoryManager::PageRequestSize);
}

// The BMP file: 14-byte file header, the engine's info header, the two-entry palette of one-bit
// bitmaps (black, then white) and the pixel rows. The headers are put in front of the engine's
// rows in place, so the rows are not held twice.
QByteArray buildBmp(const PdfEngine::BitmapInfoHeader &header, QByteArray pixels)
{
    const QByteArray palette = header.bitCount == 1 ? QByteArray("\0\0\0\0\xff\xff\xff\0", 8) : QByteArray();
    const int offset = 14 + 40 + palette.size();
    const qint64 fileSize = qint64(offset) + header.sizeImage;
    if (pixels.size() != qint64(header.sizeImage) || fileSize > std::numeric_limits<int>::max())
        return QByteArray();

    QByteArray headers(14, '\0');
    headers[0] = 'B';
    headers[1] = 'M';
    qToLittleEndian<quint32>(quint32(fileSize), headers.data() + 2);
    qToLittleEndian<quint32>(quint32(offset), headers.data() + 10);
    headers += header.toBytes();
    headers += palette;
    // Growing a large block lets the heap move its pages instead of copying them.
    pixels.prepend(headers);
    askForMemory();
    return pixels;
}

} // namespace

PageRasterizer::PageRasterizer(const QByteArray &pdf, double dpi, bool mono, QObject *parent)
    : QObject(parent), m_dpi(dpi), m_mono(mono)
{
    m_future = QtConcurrent::run(QThreadPool::globalInstance(), &PageRasterizer::render, pdf, dpi, mono);
    m_watcher = new QFutureWatcher<RasterResult>;
    connect(m_watcher, &QFutureWatcherBase::finished, this, &PageRasterizer::extractImage);
    m_watcher->setFuture(m_future);
}

PageRasterizer::~PageRasterizer()
{
    // A rendering still running finishes on its own; its result goes with the future.
    delete m_watcher;
}

void PageRasterizer::extractImage()
{
    m_watcher->deleteLater();
    m_watcher = nullptr;
    const RasterResult result = m_future.result();
    m_reductionFactor = result.reductionFactor;
    emit pageReady(result.image);
}

double PageRasterizer::memoryEstimate(double widthPoints, double heightPoints, double dpi)
{
    const double f = dpi / 72.0;
    return f * f * widthPoints * heightPoints * 4 * 2;
}

QSizeF PageRasterizer::pageSize(const QByteArray &pdf)
{
    std::unique_ptr<PdfEngine::RendererDocument> document = PdfEngine::openDocument(pdf);
    if (!document)
        return QSizeF(-1, -1);
    const double width = document->pageWidth(1);
    const double height = document->pageHeight(1);
    const int rotation = document->pageRotation(1);
    return rotation == 90 || rotation == 270 ? QSizeF(height, width) : QSizeF(width, height);
}

RasterResult PageRasterizer::render(const QByteArray &pdf, double dpi, bool mono)
{
    RasterResult result;
    std::unique_ptr<PdfEngine::RendererDocument> document = PdfEngine::openDocument(pdf);
    if (!document)
        return result;
    const PdfEngine::PageBox box = document->pageBox(1);
    askForMemory();

    while (dpi > 1.0) {
        const double estimate = memoryEstimate(box.x2 - box.x1, box.y2 - box.y1, dpi);
        bool succeeded = false;
        if (estimate < MaxEstimate && MemoryManager::canAllocate(quint64(estimate))) {
            PdfEngine::BitmapInfoHeader header;
            QByteArray pixels;
            const int error =
                document->rasterize(1, dpi, mono ? PdfEngine::Mono : PdfEngine::Colour, &header, &pixels);
            askForMemory();
            if (error == PdfEngine::NoError) {
                result.image = buildBmp(header, std::move(pixels));
                succeeded = !result.image.isEmpty();
            }
        }
        if (succeeded)
            break;
        dpi /= 2;
        result.reductionFactor *= 2;
    }
    if (result.image.isEmpty())
        result.reductionFactor = 1.0;
    return result;
}
