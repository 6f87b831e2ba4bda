// A rendering worker's result as the client reads it: the result message and the picture buffer it
// names (a worker runs the PDF engine on data from the network, so both are hostile). Input: the
// result message as it comes over the socket, the job's pixel cap, the number of 4 KiB pages of the
// buffer, then the buffer's bytes. The buffer is followed by an inaccessible page, as a mapping that
// ends there would be.

#include "document/renderipc/renderwire.h"
#include "document/service/renderedpage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RenderWire::ResultMessage result;
    qint32 maxPixels = 0;
    if (size < sizeof result + sizeof maxPixels + 1)
        return 0;
    std::memcpy(&result, data, sizeof result);
    std::memcpy(&maxPixels, data + sizeof result, sizeof maxPixels);
    const size_t pages = 1 + data[sizeof result + sizeof maxPixels] % 16;
    const uint8_t *bytes = data + sizeof result + sizeof maxPixels + 1;
    const size_t byteCount = size - sizeof result - sizeof maxPixels - 1;

    const size_t bufferSize = pages * 4096;
    auto *mapping = static_cast<uchar *>(
        ::mmap(nullptr, bufferSize + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mapping == MAP_FAILED)
        return 0;
    std::memcpy(mapping, bytes, qMin(byteCount, bufferSize));
    ::mprotect(mapping, bufferSize, PROT_READ);
    ::mprotect(mapping + bufferSize, 4096, PROT_NONE);

    int released = 0;
    {
        // The buffer unmaps its own pages; the guard page goes below.
        auto buffer = std::make_shared<MappedBuffer>(mapping, bufferSize);
        const char *why = nullptr;
        const RenderedPage page = RenderedPage::fromWorker(
            result, buffer, [&released] { ++released; }, maxPixels, &why);
        buffer.reset();
        if (page.isNull()) {
            if (!why)
                std::abort();
        } else {
            const QImage picture = page.picture();
            if (qint64(picture.width()) * picture.height() > maxPixels)
                std::abort();
            picture.pixel(picture.width() - 1, picture.height() - 1);
            const QByteArray bmp = page.bmp();
            if (bmp.size() != page.bmpSize())
                std::abort();
            std::vector<char> part(64);
            page.readBmp(page.bmpSize() - 10, part.data(), qint64(part.size()));
        }
    }
    ::munmap(mapping + bufferSize, 4096);
    // The worker hears that its buffer is free exactly once, whatever became of the picture.
    if (released > 1)
        std::abort();
    return 0;
}
