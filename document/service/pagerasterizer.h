#pragma once

#include "document/service/renderpool.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSizeF>

#include <atomic>
#include <memory>

class MemoryManager;
class MemoryRequester;

// What one rendering produced: the BMP file (empty when nothing could be rendered) and by what
// factor it is smaller than asked (2 to the power of the number of halvings of the resolution).
// `picture` is the same page already decoded (32-bit RGB, or one bit per pixel with black and white),
// so that a viewer need not decode the BMP again.
struct RasterResult
{
    QByteArray image;
    QImage picture;
    double reductionFactor = 1.0;
};

// Turns the first page of a PDF held in memory into a BMP file held in memory, on one of the
// client's rendering threads (RenderPool). When the wanted resolution needs more pixels than the
// picture may have, too much memory, or the engine fails, the resolution is halved until a
// rendering succeeds or the resolution reaches 1 dpi. A resolution that is not a positive finite
// number renders nothing.
//
// The rendering works on its own copies of the PDF and parameters and hands the reduction factor
// back inside its result, so the rendering thread never touches this object. Deleting the
// rasterizer cancels its rendering: it stops at the next band of the page. A rendering that
// overruns the pool's time limit gives an empty image with timedOut() set.
class PageRasterizer : public QObject
{
    Q_OBJECT

public:
    // A page picture never has more pixels than this; larger renderings are halved first.
    static constexpr qint64 MaxPixels = 100000000;

    struct Options
    {
        // The client's rendering threads; required.
        RenderPool *pool = nullptr;
        // Asked for room before and after the large steps; may be null.
        MemoryManager *memory = nullptr;
        RenderPriority priority = RenderPriority::Normal;
        qint64 maxPixels = MaxPixels;
    };

    // Starts the rendering at once, on options.pool.
    PageRasterizer(const QByteArray &pdf, double dpi, bool mono, const Options &options,
                   QObject *parent = nullptr);
    ~PageRasterizer() override;

    // The reduction factor of the last rendering; valid after pageReady().
    double reductionFactor() const { return m_reductionFactor; }
    // The delivered BMP's picture, decoded on the rendering thread; valid after pageReady().
    QImage picture() const { return m_picture; }
    double dpi() const { return m_dpi; }
    bool isMonochrome() const { return m_mono; }
    // True after pageReady() when the rendering was given up because it took too long.
    bool timedOut() const { return m_timedOut; }

    // Moves the rendering ahead of or behind others that still wait.
    void setPriority(RenderPriority priority);

    // Page 1's width and height in points, exchanged when the page is rotated by 90 or 270 degrees;
    // (-1, -1) when the PDF cannot be opened.
    static QSizeF pageSize(const QByteArray &pdf);

    // The whole rendering, synchronously on the calling thread. Thread-safe. Stops early, with an
    // empty result, once `cancelled` is set. `memory`, when given, is asked for room.
    static RasterResult render(const QByteArray &pdf, double dpi, bool mono, qint64 maxPixels = MaxPixels,
                               const std::atomic<bool> *cancelled = nullptr,
                               MemoryRequester *memory = nullptr);

    // Estimated bytes for rendering a page of the given size in points at `dpi` (8 bytes per output
    // pixel); estimates of 3 GiB or more are never attempted.
    static double memoryEstimate(double widthPoints, double heightPoints, double dpi);
    static constexpr double MaxEstimate = 3221225472.0;

signals:
    void pageReady(QByteArray image);

private:
    void extractImage();

    double m_reductionFactor = 1.0;
    QImage m_picture;
    double m_dpi;
    bool m_mono;
    bool m_timedOut = false;
    RenderPool *m_pool;
    std::shared_ptr<RenderJob> m_job;
    std::shared_ptr<RasterResult> m_result;
};
