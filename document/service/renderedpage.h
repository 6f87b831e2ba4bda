#pragma once

#include "document/renderipc/bmpfile.h"

#include <QByteArray>
#include <QImage>

namespace RenderWire {
struct ResultMessage;
}

// A page picture a rendering worker delivered: a QImage over the sealed memory the worker filled,
// mapped into the client without a copy (the mapping goes with the last copy of the image). The
// BMP file the page-image reply serves is made from the picture only when someone reads it.
class RenderedPage
{
public:
    RenderedPage() = default;

    bool isNull() const { return m_picture.isNull(); }
    // 32-bit RGB, or one bit per pixel with black and white. Writing into it detaches a copy.
    QImage picture() const { return m_picture; }
    double reductionFactor() const { return m_reductionFactor; }
    // The resolution the page was asked at (fitted, when a box was given); the picture's own is
    // dpi() / reductionFactor().
    double dpi() const { return m_dpi; }
    // The fitting box was turned for a landscape page.
    bool turned() const { return m_turned; }

    // The BMP file: headers, then the picture's rows bottom-up (24-bit blue-green-red, or one bit).
    qint64 bmpSize() const { return m_layout.fileSize(); }
    qint64 readBmp(qint64 offset, char *data, qint64 size) const;
    QByteArray bmp() const;

    // Takes over `fd`, the sealed memfd that came with a worker's result, when the result
    // describes it truthfully and its picture has at most `maxPixels` pixels; a null page
    // otherwise (`*why` says what was wrong). The descriptor is closed either way.
    static RenderedPage fromWorker(const RenderWire::ResultMessage &result, int fd, qint64 maxPixels,
                                   const char **why);

private:
    QImage m_picture;
    BmpFile::Layout m_layout;
    double m_reductionFactor = 1;
    double m_dpi = 0;
    bool m_turned = false;
};
