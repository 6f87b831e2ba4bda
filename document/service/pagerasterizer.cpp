#include "document/service/pagerasterizer.h"

#include "document/service/memorymanager.h"
#include "document/service/pdfengine.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <new>

namespace {

void askForMemory(MemoryRequester *memory)
{
    if (memory)
        memory->requestResources(MemoryManager::PageRequestSize);
}

// The BMP file: 14-byte file header, the engine's info header, the two-entry palette of one-bit
// bitmaps (black, then white) and the pixel rows. The headers are put in front of the engine's
// rows in place, so the rows are not held twice.
QByteArray buildBmp(const PdfEngine::BitmapInfoHeader &header, QByteArray pixels, MemoryRequester *memory)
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
    askForMemory(memory);
    return pixels;
}

// The bitmap's rows as a picture: BMP rows run bottom-up, 24-bit pixels in blue-green-red order.
// 32-bit RGB is what the screen's pixmaps use, so showing the picture needs no further conversion.
QImage pictureOf(const PdfEngine::BitmapInfoHeader &header, const QByteArray &pixels)
{
    const int width = header.width;
    const int height = header.height;
    const int rowSize = PdfEngine::BitmapInfoHeader::rowSize(width, header.bitCount);
    if (width <= 0 || height <= 0 || qint64(rowSize) * height > pixels.size())
        return QImage();
    const auto *bits = reinterpret_cast<const uchar *>(pixels.constData());
    if (header.bitCount == 1) {
        QImage picture(width, height, QImage::Format_Mono);
        if (picture.isNull())
            return picture;
        picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        const int bytes = qMin(rowSize, int(picture.bytesPerLine()));
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.scanLine(y), bits + qint64(height - 1 - y) * rowSize, size_t(bytes));
        return picture;
    }
    if (header.bitCount != 24)
        return QImage();
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    for (int y = 0; y < height; ++y) {
        const uchar *source = bits + qint64(height - 1 - y) * rowSize;
        auto *target = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x, source += 3)
            target[x] = qRgb(source[2], source[1], source[0]);
    }
    return picture;
}

} // namespace

PageRasterizer::PageRasterizer(const QByteArray &pdf, double dpi, bool mono, const Options &options,
                               QObject *parent)
    : QObject(parent), m_dpi(dpi), m_mono(mono), m_pool(options.pool),
      m_result(std::make_shared<RasterResult>())
{
    Q_ASSERT(m_pool);
    // The job writes only into the shared result, never into this object.
    const std::shared_ptr<RasterResult> result = m_result;
    const qint64 maxPixels = options.maxPixels;
    const std::shared_ptr<MemoryRequester> memory = options.memory ? options.memory->requester() : nullptr;
    m_job = std::make_shared<RenderJob>(
        [pdf, dpi, mono, maxPixels, result, memory](const std::atomic<bool> &cancelled) {
            *result = render(pdf, dpi, mono, maxPixels, &cancelled, memory.get());
        },
        options.priority);
    m_job->onFinished = [this] { extractImage(); };
    m_pool->start(m_job);
}

PageRasterizer::~PageRasterizer()
{
    // A rendering still running stops at its next band; its result goes nowhere.
    m_job->onFinished = nullptr;
    m_pool->cancel(m_job);
}

void PageRasterizer::setPriority(RenderPriority priority)
{
    m_pool->setPriority(m_job, priority);
}

void PageRasterizer::extractImage()
{
    m_job->onFinished = nullptr;
    m_timedOut = m_job->timedOut();
    // A timed-out job's thread may still write its result some day: never read it.
    const RasterResult result = m_timedOut ? RasterResult() : *m_result;
    m_reductionFactor = result.reductionFactor;
    m_picture = result.picture;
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

RasterResult PageRasterizer::render(const QByteArray &pdf, double dpi, bool mono, qint64 maxPixels,
                                    const std::atomic<bool> *cancelled, MemoryRequester *memory)
{
    RasterResult result;
    const auto stopped = [cancelled] { return cancelled && cancelled->load(); };
    // Not a resolution: halving infinity or NaN never reaches 1 dpi.
    if (!std::isfinite(dpi) || dpi <= 0 || stopped())
        return result;
    std::unique_ptr<PdfEngine::RendererDocument> document = PdfEngine::openDocument(pdf);
    if (!document)
        return result;
    const PdfEngine::PageBox box = document->pageBox(1);
    const double width = box.x2 - box.x1;
    const double height = box.y2 - box.y1;
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return result;
    askForMemory(memory);

    while (dpi > 1.0 && !stopped()) {
        const double pixels = (width * dpi / 72) * (height * dpi / 72);
        const double estimate = memoryEstimate(width, height, dpi);
        bool succeeded = false;
        // The cheap limits first: a resolution far too high is halved many times.
        if (pixels <= double(maxPixels) && estimate < MaxEstimate &&
            MemoryManager::canAllocate(quint64(estimate))) {
            PdfEngine::BitmapInfoHeader header;
            QByteArray pixelRows;
            const int error = document->rasterize(1, dpi, mono ? PdfEngine::Mono : PdfEngine::Colour, &header,
                                                  &pixelRows, cancelled);
            askForMemory(memory);
            if (error == PdfEngine::Cancelled)
                break;
            if (error == PdfEngine::NoError) {
                try {
                    result.picture = pictureOf(header, pixelRows);
                } catch (const std::bad_alloc &) {
                    // The viewer decodes the BMP itself then, or halves the resolution.
                    result.picture = QImage();
                }
                result.image = buildBmp(header, std::move(pixelRows), memory);
                succeeded = !result.image.isEmpty();
            }
        }
        if (succeeded)
            break;
        dpi /= 2;
        result.reductionFactor *= 2;
    }
    if (result.image.isEmpty() || stopped())
        result = RasterResult();
    return result;
}
