#include "document/engine/pagerenderer.h"

#include <cmath>
#include <utility>

double PageRenderer::memoryEstimate(double widthPoints, double heightPoints, double dpi)
{
    const double f = dpi / 72.0;
    return f * f * widthPoints * heightPoints * 4 * 2;
}

QSizeF PageRenderer::pageSize(const QByteArray &pdf)
{
    std::unique_ptr<PdfEngine::RendererDocument> document = PdfEngine::openDocument(pdf);
    if (!document)
        return QSizeF(-1, -1);
    const double width = document->pageWidth(1);
    const double height = document->pageHeight(1);
    const int rotation = document->pageRotation(1);
    return rotation == 90 || rotation == 270 ? QSizeF(height, width) : QSizeF(width, height);
}

double PageRenderer::fitDpi(const QByteArray &pdf, double width, double height, bool *turned)
{
    *turned = false;
    const QSizeF points = pageSize(pdf);
    const double widthInches = points.width() / 72.0;
    const double heightInches = points.height() / 72.0;
    // Not a PDF we can read: the default resolution, which fails the same way.
    if (!(widthInches > 0) || !(heightInches > 0))
        return 9.6;
    // A landscape page goes into a portrait box (a sheet of paper) turned, long side along the long
    // side; a landscape box (a picture in a web page) takes it as it is.
    if (heightInches < widthInches && width < height) {
        std::swap(width, height);
        *turned = true;
    }
    return qMin(width / widthInches, height / heightInches);
}

PageRenderer::Result PageRenderer::render(const QByteArray &pdf, double dpi, bool mono, const Limits &limits,
                                          const PdfEngine::StopCheck &stopCheck)
{
    Result result;
    const auto stopped = [&stopCheck] { return stopCheck && stopCheck(); };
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

    while (dpi > 1.0 && !stopped()) {
        const double pixels = (width * dpi / 72) * (height * dpi / 72);
        const double estimate = memoryEstimate(width, height, dpi);
        bool succeeded = false;
        // The cheap limits first: a resolution far too high is halved many times.
        if (pixels <= double(limits.maxPixels) && estimate < MaxEstimate &&
            (!limits.roomFor || limits.roomFor(quint64(estimate)))) {
            PdfEngine::BitmapInfoHeader header;
            QByteArray rows;
            const int error = document->rasterize(1, dpi, mono ? PdfEngine::Mono : PdfEngine::Colour, &header,
                                                  &rows, stopCheck);
            if (error == PdfEngine::Cancelled)
                break;
            if (error == PdfEngine::NoError &&
                BmpFile::Layout::of(header.width, header.height, header.bitCount).rowsSize() == rows.size()) {
                result.header = header;
                result.rows = std::move(rows);
                succeeded = true;
            }
        }
        if (succeeded)
            break;
        dpi /= 2;
        result.reductionFactor *= 2;
    }
    if (result.rows.isEmpty() || stopped())
        return Result();
    return result;
}

QByteArray PageRenderer::renderBmp(const QByteArray &pdf, double dpi, bool mono, qint64 maxPixels,
                                   double *reductionFactor)
{
    Limits limits;
    limits.maxPixels = maxPixels;
    Result result = render(pdf, dpi, mono, limits);
    if (reductionFactor)
        *reductionFactor = result.reductionFactor;
    if (result.isNull())
        return QByteArray();
    // The headers go in front of the engine's rows in place, so the rows are not held twice.
    QByteArray bmp = std::move(result.rows);
    bmp.prepend(result.layout().fileHeaders());
    return bmp;
}
