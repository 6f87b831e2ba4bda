#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QSizeF>

template <typename T> class QFutureWatcher;

// What one rendering produced: the BMP file (empty when nothing could be rendered) and by what
// factor it is smaller than asked (2 to the power of the number of halvings of the resolution).
struct RasterResult
{
    QByteArray image;
    double reductionFactor = 1.0;
};

// Turns the first page of a PDF held in memory into a BMP file held in memory, on a thread of the
// global thread pool. When the wanted resolution needs too much memory or the engine fails, the
// resolution is halved until a rendering succeeds or the resolution reaches 1 dpi.
//
// The rendering works on its own copies of the PDF and parameters and hands the reduction factor
// back inside its result, so the pool thread never touches this object; if the rasterizer is deleted
// while the page renders, the rendering finishes and its result is dropped.
class PageRasterizer : public QObject
{
    Q_OBJECT

public:
    // Starts the rendering at once.
    PageRasterizer(const QByteArray &pdf, double dpi, bool mono, QObject *parent = nullptr);
    ~PageRasterizer() override;

    // The reduction factor of the last rendering; valid after pageReady().
    double reductionFactor() const { return m_reductionFactor; }
    double dpi() const { return m_dpi; }
    bool isMonochrome() const { return m_mono; }

    // Page 1's width and height in points, exchanged when the page is rotated by 90 or 270 degrees;
    // (-1, -1) when the PDF cannot be opened.
    static QSizeF pageSize(const QByteArray &pdf);

    // The whole rendering, synchronously on the calling thread. Thread-safe.
    static RasterResult render(const QByteArray &pdf, double dpi, bool mono);

    // Estimated bytes for rendering a page of the given size in points at `dpi` (8 bytes per output
    // pixel); estimates of 3 GiB or more are never attempted.
    static double memoryEstimate(double widthPoints, double heightPoints, double dpi);
    static constexpr double MaxEstimate = 3221225472.0;

signals:
    void pageReady(QByteArray image);

private slots:
    void extractImage();

private:
    double m_reductionFactor = 1.0;
    QFuture<RasterResult> m_future;
    QFutureWatcher<RasterResult> *m_watcher = nullptr;
    double m_dpi;
    bool m_mono;
};
