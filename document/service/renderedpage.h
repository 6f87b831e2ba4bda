#pragma once

#include "document/renderipc/bmpfile.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>

namespace RenderWire {
struct ResultMessage;
}

// A rendering worker's picture buffer as the client has it mapped (read-only); unmapped when the
// last picture in it and the worker's table let go of it.
struct MappedBuffer
{
    MappedBuffer(const void *data, size_t size) : data(static_cast<const uchar *>(data)), size(size) {}
    MappedBuffer(const MappedBuffer &) = delete;
    MappedBuffer &operator=(const MappedBuffer &) = delete;
    ~MappedBuffer();

    const uchar *data;
    size_t size;
};

// A page picture a rendering worker delivered: a QImage over the worker's picture buffer, mapped
// into the client, without a copy. When the last copy of the picture goes, the buffer is handed back
// to the worker. The BMP file the page-image reply serves is made from the picture only when someone
// reads it.
class RenderedPage
{
public:
    RenderedPage() = default;

    bool isNull() const { return m_picture.isNull(); }
    // 32-bit RGB, or one bit per pixel with black and white. Read-only memory: whoever changes the
    // picture changes a copy of it.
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

    // The picture a worker's result describes, at the start of `buffer`, when the description is
    // truthful and the picture has at most `maxPixels` pixels; a null page otherwise (`*why` says
    // what was wrong). `released` is called (on the application's thread) once the last copy of the
    // picture is gone.
    static RenderedPage fromWorker(const RenderWire::ResultMessage &result,
                                   const std::shared_ptr<const MappedBuffer> &buffer,
                                   std::function<void()> released, qint64 maxPixels, const char **why);

private:
    QImage m_picture;
    BmpFile::Layout m_layout;
    double m_reductionFactor = 1;
    double m_dpi = 0;
    bool m_turned = false;
};
