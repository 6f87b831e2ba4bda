#include "document/service/renderedpage.h"

#include "document/renderipc/renderwire.h"
#include "document/renderipc/sealedmemory.h"

#include <cmath>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Mapping
{
    const void *address;
    size_t size;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    ::munmap(const_cast<void *>(mapping->address), mapping->size);
    delete mapping;
}

} // namespace

qint64 RenderedPage::readBmp(qint64 offset, char *data, qint64 size) const
{
    if (isNull())
        return 0;
    return BmpFile::readFile(m_layout, m_picture.constBits(), offset, data, size);
}

QByteArray RenderedPage::bmp() const
{
    QByteArray file(int(bmpSize()), Qt::Uninitialized);
    file.resize(int(readBmp(0, file.data(), file.size())));
    return file;
}

RenderedPage RenderedPage::fromWorker(const RenderWire::ResultMessage &result, int fd, qint64 maxPixels,
                                      const char **why)
{
    RenderedPage page;
    *why = nullptr;
    const auto fail = [&](const char *reason) {
        if (fd >= 0)
            ::close(fd);
        *why = reason;
        return RenderedPage();
    };
    if (fd < 0)
        return fail("no picture came with the result");
    const auto format = BmpFile::PictureFormat(result.format);
    if (format != BmpFile::PictureFormat::Rgb32 && format != BmpFile::PictureFormat::Mono)
        return fail("unknown picture format");
    const BmpFile::Layout layout =
        BmpFile::Layout::of(result.width, result.height, format == BmpFile::PictureFormat::Mono ? 1 : 24);
    if (!layout.isValid() || qint64(layout.width) * layout.height > maxPixels)
        return fail("picture size out of range");
    if (result.bytesPerLine != layout.pictureBytesPerLine() || result.size != quint64(layout.pictureSize()))
        return fail("picture layout does not match its size");
    if (!std::isfinite(result.reductionFactor) || result.reductionFactor < 1 || !std::isfinite(result.dpi))
        return fail("resolution out of range");

    const void *address = SealedMemory::mapSealed(fd, size_t(result.size));
    ::close(fd);
    if (!address) {
        *why = "picture memory not sealed or of another size";
        return page;
    }
    auto *mapping = new Mapping{address, size_t(result.size)};
    // Read-only memory: whoever changes the picture changes a copy of it.
    page.m_picture = QImage(
        static_cast<const uchar *>(address), layout.width, layout.height, layout.pictureBytesPerLine(),
        format == BmpFile::PictureFormat::Mono ? QImage::Format_Mono : QImage::Format_RGB32, &unmap, mapping);
    if (page.m_picture.isNull()) {
        unmap(mapping);
        *why = "picture not accepted by QImage";
        return RenderedPage();
    }
    // A one-bit picture is copied for its colour table (it is small), and the mapping goes at once.
    if (format == BmpFile::PictureFormat::Mono)
        page.m_picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.m_layout = layout;
    page.m_reductionFactor = result.reductionFactor;
    page.m_dpi = result.dpi;
    page.m_turned = result.turned != 0;
    return page;
}
