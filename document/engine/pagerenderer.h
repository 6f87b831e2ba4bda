#pragma once

#include "document/engine/pdfrenderer.h"

#include <QByteArray>
#include <QSizeF>

#include <functional>

// Page 1 of a one-page PDF rendered at a resolution, as the client shows store pages: when the
// picture would have more pixels than allowed, would need more memory than there is, or the engine
// fails, the resolution is halved until a rendering succeeds or the resolution reaches 1 dpi. A
// resolution that is not a positive finite number renders nothing.
//
// This is the engine side: the rendering workers call it on store pages; tests and benchmarks call
// it in their own process as the reference. Thread-safe.
class PageRenderer
{
public:
    // Renderings whose estimate (8 bytes per output pixel) reaches this are never attempted.
    static constexpr double MaxEstimate = 3221225472.0;

    struct Limits
    {
        qint64 maxPixels = 100000000;
        // Whether `bytes` more can be had now; null: no check.
        std::function<bool(quint64 bytes)> roomFor;
    };

    struct Result
    {
        // The engine's bitmap: its header and its bottom-up rows; empty rows when nothing was
        // rendered.
        PdfEngine::BitmapInfoHeader header;
        QByteArray rows;
        // 2 to the power of the number of halvings of the resolution.
        double reductionFactor = 1;

        bool isNull() const { return rows.isEmpty(); }
        BmpFile::Layout layout() const
        {
            return BmpFile::Layout::of(header.width, header.height, header.bitCount);
        }
    };

    // Stops early, with an empty result, once `stopped` says so (asked before each band).
    static Result render(const QByteArray &pdf, double dpi, bool mono, const Limits &limits,
                         const PdfEngine::StopCheck &stopped = PdfEngine::StopCheck());
    // The same rendering as the BMP file the page-image reply serves; empty when nothing was
    // rendered.
    static QByteArray renderBmp(const QByteArray &pdf, double dpi, bool mono, qint64 maxPixels = 100000000,
                                double *reductionFactor = nullptr);

    // Page 1's width and height in points, exchanged when the page is rotated by 90 or 270 degrees;
    // (-1, -1) when the PDF cannot be opened.
    static QSizeF pageSize(const QByteArray &pdf);
    // The resolution at which page 1 fits into `width` x `height` pixels. A landscape page turns
    // the box (`*turned`), so that its long side meets the box's long side. 9.6 dpi when the PDF
    // cannot be read.
    static double fitDpi(const QByteArray &pdf, double width, double height, bool *turned);

    // Estimated bytes for rendering a page of the given size in points at `dpi` (8 bytes per output
    // pixel).
    static double memoryEstimate(double widthPoints, double heightPoints, double dpi);
};
