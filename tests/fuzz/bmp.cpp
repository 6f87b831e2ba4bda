// The page bitmap: the layout's numbers for any size, and for sizes small enough to try, the engine's
// rows turned into a picture and the BMP file read back from the picture at any offset. Every
// buffer is exactly as large as the layout says, so a read or write past one is seen. Input: width
// and height (16 bits each), one or 24 bits, offset and length of the read, then the pixels.

#include "document/renderipc/bmpfile.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr qint64 MaxTried = 1 << 18;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 11)
        return 0;
    const int width = qFromLittleEndian<quint16>(data);
    const int height = qFromLittleEndian<quint16>(data + 2);
    const int bitCount = data[4] & 1 ? 1 : 24;
    const qint64 offset = qFromLittleEndian<quint32>(data + 5) % (2 * MaxTried);
    const qint64 length = qFromLittleEndian<quint16>(data + 9);
    const uint8_t *pixels = data + 11;
    const size_t pixelBytes = size - 11;

    // The info header reads back what it wrote.
    if (pixelBytes >= 40) {
        const QByteArray header(reinterpret_cast<const char *>(pixels), 40);
        if (PdfEngine::BitmapInfoHeader::fromBytes(header).toBytes() != header)
            std::abort();
    }

    const BmpFile::Layout layout = BmpFile::Layout::of(width, height, bitCount);
    if (!layout.isValid())
        return 0;
    const qint64 headers = layout.fileHeaders().size();
    if (layout.rowSize() < (qint64(width) * bitCount + 7) / 8 || layout.rowSize() % 4 != 0 ||
        layout.rowsSize() != qint64(layout.rowSize()) * height ||
        layout.fileSize() != headers + layout.rowsSize() ||
        layout.fileSize() > std::numeric_limits<qint32>::max() ||
        layout.pictureSize() > std::numeric_limits<qint32>::max())
        std::abort();
    if (layout.rowsSize() > MaxTried || layout.pictureSize() > MaxTried)
        return 0;

    std::vector<char> rows(static_cast<size_t>(layout.rowsSize()));
    for (size_t i = 0; i < rows.size() && pixelBytes; ++i)
        rows[i] = char(pixels[i % pixelBytes]);
    std::vector<uchar> picture(static_cast<size_t>(layout.pictureSize()));
    BmpFile::rowsToPicture(layout, rows.data(), picture.data());

    std::vector<char> file(static_cast<size_t>(length));
    const qint64 read = BmpFile::readFile(layout, picture.data(), offset, file.data(), length);
    if (read < 0 || read > length || read > qMax<qint64>(0, layout.fileSize() - offset))
        std::abort();
    // The rows read back from the picture are the engine's rows.
    for (qint64 i = 0; i < read; ++i) {
        const qint64 at = offset + i - headers;
        if (at >= 0 && file[size_t(i)] != rows[size_t(at)]) {
            // Only the padding of a 24-bit row may differ: the picture does not keep it.
            const int column = int(at % layout.rowSize());
            if (layout.bitCount == 1 || column < layout.width * 3)
                std::abort();
        }
    }
    return 0;
}
