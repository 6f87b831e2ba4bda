#pragma once

#include <QByteArray>
#include <QImage>
#include <QNetworkReply>

#include "document/service/renderedpage.h"
#include "document/service/renderpool.h"
#include "document/service/sealedpdf.h"

class MemoryManager;
class PageRasterizer;

// A network reply whose body is a BMP rendered locally from a one-page PDF. It holds the PDF and
// has a rendering worker render it at the wanted resolution; when the resolution changes while a
// rendering runs, it renders again and delivers only the image of the latest resolution. The
// answer looks like an ordinary HTTP answer: content type "img/bmp", status 200, reason "Ok". The
// picture stays in the memory the worker rendered it into; the BMP body is made from it as it is
// read.
//
// finished() is emitted after every outcome, errors included, so no waiter is left hanging.
class FolvPageReplyParent : public QNetworkReply
{
    Q_OBJECT

public:
    // The pictures are rendered on pool (required); memory, when given, is asked for room.
    FolvPageReplyParent(RenderPool *pool, MemoryManager *memory, QObject *parent = nullptr);
    ~FolvPageReplyParent() override;

    // A free value the viewer stores with the reply and reads back.
    double viewFactor() const { return m_viewFactor; }
    void setViewFactor(double factor) { m_viewFactor = factor; }
    // By what factor the delivered image is smaller than asked (1, 2, 4, ...); 1 until delivery.
    double reductionFactor() const { return m_reductionFactor; }
    // Wanted resolution; negative while it is derived from width and height.
    double dpi() const { return m_dpi; }
    double requestedWidth() const { return m_width; }
    double requestedHeight() const { return m_height; }
    bool isMonochrome() const { return m_mono; }

    // Sets the wanted resolution. A "dpi" query item of the URL is rewritten to the new value. A
    // rendering under way at another resolution is cancelled and started again at the new one.
    virtual void setDpi(double dpi);

    // How urgent the rendering is next to others (the current page before thumbnails); also moves
    // a rendering that still waits.
    void setRenderPriority(RenderPriority priority);
    RenderPriority renderPriority() const { return m_priority; }
    // The most pixels the picture may have; a larger one is rendered at half the resolution, and
    // again, until it fits. Applies to renderings started afterwards.
    void setMaxPixels(qint64 pixels) { m_maxPixels = pixels; }
    qint64 maxPixels() const { return m_maxPixels; }

    // The delivered picture, already decoded (the body holds the same picture as a BMP file); null
    // before delivery or after a failure.
    QImage picture() const { return m_page.picture(); }

    qint64 bytesAvailable() const override;

public slots:
    void prepareRasterizer();
    void processPageImage();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    // Emits error(code) with the text, then finished().
    void failWith(NetworkError code, const QString &text);
    // Stops a rendering under way (it ends at its next band); false when none runs.
    bool cancelRendering();
    // Nothing more is read from the body.
    void closeBody();

    double m_viewFactor = 1.0;
    double m_reductionFactor = 1.0;
    double m_dpi = -1;
    double m_width = -1;
    double m_height = -1;
    bool m_mono = false;
    // The page, sealed once for every rendering of it.
    std::shared_ptr<const SealedPdf> m_pdf;
    // The delivered picture; the body is its BMP file, read from m_bodyPosition on.
    RenderedPage m_page;
    qint64 m_bodyPosition = 0;
    bool m_bodyOpen = false;
    RenderPool *m_pool;
    MemoryManager *m_memory;
    PageRasterizer *m_rasterizer = nullptr;
    double m_renderingDpi = 0;
    RenderPriority m_priority = RenderPriority::Normal;
    qint64 m_maxPixels;
};
