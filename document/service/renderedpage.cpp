/*
 * Checks a rendering worker's description of its picture, then wraps the worker's mapped buffer in
 * a QImage without copying it. A Lease, owned through the QImage's cleanup hook, keeps the buffer
 * mapped and holds the callback that hands it back. The BMP file is produced only when read, from
 * the picture's layout and bits.
 */
#include "document/service/renderedpage.h"

#include "document/renderipc/renderwire.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

#include <sys/mman.h>

namespace {

// What a picture holds of its buffer.
struct Lease
{
    std::shared_ptr<const MappedBuffer> buffer;
    std::function<void()> released;
};

// Runs when the last copy of the picture goes. Deleting the lease drops its buffer reference
// first, which may unmap the buffer, and only then is the worker told. The callback runs directly
// without an application or on its thread, and is queued to that thread otherwise.
void endLease(void *info)
{
    auto *lease = static_cast<Lease *>(info);
    std::function<void()> released = std::move(lease->released);
    delete lease;
    if (!released)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->thread() == QThread::currentThread())
        released();
    else
        QMetaObject::invokeMethod(app, released, Qt::QueuedConnection);
}

} // namespace

MappedBuffer::~MappedBuffer()
{
    ::munmap(const_cast<uchar *>(data), size);
}

qint64 RenderedPage::readBmp(qint64 offset, char *data, qint64 size) const
{
    // A null page has no layout, so it serves zero bytes at any offset.
    if (isNull())
        return 0;
    return BmpFile::readFile(m_layout, m_picture.constBits(), offset, data, size);
}

QByteArray RenderedPage::bmp() const
{
    QByteArray file(int(bmpSize()), Qt::Uninitialized);
    // Shrinks to the bytes readBmp actually produced: zero for a null page.
    file.resize(int(readBmp(0, file.data(), file.size())));
    return file;
}

RenderedPage RenderedPage::fromWorker(const RenderWire::ResultMessage &result,
                                      const std::shared_ptr<const MappedBuffer> &buffer,
                                      std::function<void()> released, qint64 maxPixels, const char **why)
{
    *why = nullptr;
    const auto format = BmpFile::PictureFormat(result.format);
    if (format != BmpFile::PictureFormat::Rgb32 && format != BmpFile::PictureFormat::Mono) {
        *why = "unknown picture format";
        return RenderedPage();
    }
    const BmpFile::Layout layout =
        BmpFile::Layout::of(result.width, result.height, format == BmpFile::PictureFormat::Mono ? 1 : 24);
    // The pixel count is multiplied in 64 bits. For example, 20000 × 20000 is 400,000,000, above
    // the default MaxPixels of 100,000,000, so the picture is refused.
    if (!layout.isValid() || qint64(layout.width) * layout.height > maxPixels) {
        *why = "picture size out of range";
        return RenderedPage();
    }
    if (result.bytesPerLine != layout.pictureBytesPerLine() || result.size != quint64(layout.pictureSize()) ||
        !buffer || result.size > buffer->size) {
        *why = "picture layout does not match its size";
        return RenderedPage();
    }
    // A factor below 1 would mean a picture larger than asked.
    if (!std::isfinite(result.reductionFactor) || result.reductionFactor < 1 || !std::isfinite(result.dpi)) {
        *why = "resolution out of range";
        return RenderedPage();
    }

    RenderedPage page;
    auto *lease = new Lease{buffer, std::move(released)};
    page.m_picture =
        QImage(buffer->data, layout.width, layout.height, layout.pictureBytesPerLine(),
               format == BmpFile::PictureFormat::Mono ? QImage::Format_Mono : QImage::Format_RGB32, &endLease,
               lease);
    if (page.m_picture.isNull()) {
        // The lease is ended here, so the buffer reference and the release callback still go.
        endLease(lease);
        *why = "picture not accepted by QImage";
        return RenderedPage();
    }
    // A one-bit picture is copied for its colour table (it is small), and its buffer goes back at
    // once.
    if (format == BmpFile::PictureFormat::Mono)
        page.m_picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.m_layout = layout;
    page.m_reductionFactor = result.reductionFactor;
    page.m_dpi = result.dpi;
    page.m_turned = result.turned != 0;
    return page;
}
