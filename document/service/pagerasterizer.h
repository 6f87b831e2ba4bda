#pragma once

#include "document/service/memorymanager.h"
#include "document/service/renderpool.h"
#include "document/service/sealedpdf.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

class MemoryManager;

// Turns the first page of a PDF held in memory into a picture, in one of the client's rendering
// workers (RenderPool): the PDF engine never parses the page inside the client. When the wanted
// resolution needs more pixels than the picture may have, too much memory, or the engine fails,
// the resolution is halved until a rendering succeeds or the resolution reaches 1 dpi. A
// resolution that is not a positive finite number renders nothing.
//
// The picture comes back as a QImage over the memory the worker filled (no copy); image() makes
// the BMP file of it for those who want the file. Deleting the rasterizer cancels its rendering:
// the worker stops at the next band of the page.
class PageRasterizer : public QObject
{
    Q_OBJECT

public:
    // A page picture never has more pixels than this; larger renderings are halved first.
    static constexpr qint64 MaxPixels = 100000000;

    struct Options
    {
        // The client's rendering workers; required.
        RenderPool *pool = nullptr;
        // Asked for room before the picture comes and once it is here; may be null.
        MemoryManager *memory = nullptr;
        RenderPriority priority = RenderPriority::Normal;
        qint64 maxPixels = MaxPixels;
        // Fit the page into this many pixels (a landscape page turns the box) instead of rendering
        // at the given resolution, when both are >= 0.
        double fitWidth = -1;
        double fitHeight = -1;
    };

    // Starts the rendering at once, on options.pool. A null `pdf` renders nothing.
    PageRasterizer(std::shared_ptr<const SealedPdf> pdf, double dpi, bool mono, const Options &options,
                   QObject *parent = nullptr);
    // The same for a one-off rendering: seals a copy of `pdf` first.
    PageRasterizer(const QByteArray &pdf, double dpi, bool mono, const Options &options,
                   QObject *parent = nullptr);
    ~PageRasterizer() override;

    // Valid after pageReady(): how it went, by what factor the picture is smaller than asked, the
    // picture (null when nothing was rendered) and the BMP file made from it.
    RenderOutcome outcome() const { return m_job->outcome(); }
    bool timedOut() const { return m_job->timedOut(); }
    double reductionFactor() const { return m_job->page().isNull() ? 1.0 : m_job->page().reductionFactor(); }
    QImage picture() const { return m_job->page().picture(); }
    const RenderedPage &page() const { return m_job->page(); }
    QByteArray image() const { return m_job->page().bmp(); }
    // The resolution: as asked, or, after pageReady(), the one that fitted the page into the box.
    double dpi() const;
    // After pageReady(): the fitting box was turned for a landscape page.
    bool turned() const { return m_job->turned(); }
    bool isMonochrome() const { return m_job->request().mono; }

    // Moves the rendering ahead of or behind others that still wait.
    void setPriority(RenderPriority priority);

signals:
    void pageReady();

private:
    RenderPool *m_pool;
    QPointer<MemoryManager> m_memory;
    std::shared_ptr<RenderJob> m_job;
    bool m_ready = false;
};
