/*
 * Converts between the PDF engine's bottom-up bitmap rows, the top-down picture a viewer shows,
 * and the BMP file served from that picture. Layout::of fixes the sizes once, and every other
 * function derives strides and offsets from that layout. An invalid layout yields empty headers,
 * file size 0 and no bytes read. rowsToPicture fills the picture once per page, and readFile then
 * rebuilds any byte range of the BMP file from the picture alone.
 */
#include "document/renderipc/bmpfile.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace PdfEngine {

QByteArray BitmapInfoHeader::toBytes() const
{
    // Each field goes to a fixed offset in little-endian order whatever the host's byte order, so
    // the 40 bytes match the stored header.
    uchar bytes[40];
    qToLittleEndian<quint32>(size, bytes);
    qToLittleEndian<qint32>(width, bytes + 4);
    qToLittleEndian<qint32>(height, bytes + 8);
    qToLittleEndian<quint16>(planes, bytes + 12);
    qToLittleEndian<quint16>(bitCount, bytes + 14);
    qToLittleEndian<quint32>(compression, bytes + 16);
    qToLittleEndian<quint32>(sizeImage, bytes + 20);
    qToLittleEndian<qint32>(xPelsPerMeter, bytes + 24);
    qToLittleEndian<qint32>(yPelsPerMeter, bytes + 28);
    qToLittleEndian<quint32>(clrUsed, bytes + 32);
    qToLittleEndian<quint32>(clrImportant, bytes + 36);
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

BitmapInfoHeader BitmapInfoHeader::fromBytes(const QByteArray &bytes)
{
    BitmapInfoHeader header;
    // Fewer than 40 bytes give the default header, whose zero width and height leave it unusable;
    // the fields that are read are not checked here.
    if (bytes.size() < 40)
        return header;
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    header.size = qFromLittleEndian<quint32>(p);
    header.width = qFromLittleEndian<qint32>(p + 4);
    header.height = qFromLittleEndian<qint32>(p + 8);
    header.planes = qFromLittleEndian<quint16>(p + 12);
    header.bitCount = qFromLittleEndian<quint16>(p + 14);
    header.compression = qFromLittleEndian<quint32>(p + 16);
    header.sizeImage = qFromLittleEndian<quint32>(p + 20);
    header.xPelsPerMeter = qFromLittleEndian<qint32>(p + 24);
    header.yPelsPerMeter = qFromLittleEndian<qint32>(p + 28);
    header.clrUsed = qFromLittleEndian<quint32>(p + 32);
    header.clrImportant = qFromLittleEndian<quint32>(p + 36);
    return header;
}

} // namespace PdfEngine

namespace BmpFile {

namespace {

// Two four-byte palette entries, appended by fileHeaders only when bitCount is 1 (paletteSize 8).
const char MonoPalette[] = "\0\0\0\0\xff\xff\xff\0";

} // namespace

Layout Layout::of(int width, int height, int bitCount)
{
    Layout layout;
    // Any bit count other than 24 or 1, or a non-positive size, returns the default layout with
    // zero sizes, which isValid() rejects.
    if (width <= 0 || height <= 0 || (bitCount != 24 && bitCount != 1))
        return layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bitCount;
    // Both the file (with its 32-bit size fields) and the picture must stay addressable.
    if (layout.fileSize() > std::numeric_limits<qint32>::max() ||
        layout.pictureSize() > std::numeric_limits<qint32>::max())
        return Layout();
    return layout;
}

PictureFormat Layout::pictureFormat() const
{
    if (!isValid())
        return PictureFormat::None;
    return bitCount == 1 ? PictureFormat::Mono : PictureFormat::Rgb32;
}

int Layout::pictureBytesPerLine() const
{
    // Picture rows take 4 bytes per pixel at 24 bits and the BMP row itself at one bit, both
    // multiples of 4. Clamping width * 4 makes an oversized width give a pictureSize that
    // Layout::of rejects, instead of a wrapped value.
    return bitCount == 1 ? rowSize() : int(qMin<qint64>(qint64(width) * 4, std::numeric_limits<int>::max()));
}

QByteArray Layout::fileHeaders() const
{
    if (!isValid())
        return QByteArray();
    const int paletteSize = bitCount == 1 ? 8 : 0;
    // The pixel data starts after the 14-byte file header, the 40-byte info header and the
    // palette: offset 54 at 24 bits, 62 at one bit.
    const int offset = 14 + 40 + paletteSize;
    QByteArray headers(14, '\0');
    headers[0] = 'B';
    headers[1] = 'M';
    qToLittleEndian<quint32>(quint32(fileSize()), headers.data() + 2);
    qToLittleEndian<quint32>(quint32(offset), headers.data() + 10);
    PdfEngine::BitmapInfoHeader info;
    info.width = width;
    info.height = height;
    info.bitCount = quint16(bitCount);
    info.sizeImage = quint32(rowsSize());
    headers += info.toBytes();
    headers += QByteArray(MonoPalette, paletteSize);
    return headers;
}

qint64 Layout::fileSize() const
{
    if (width <= 0 || height <= 0)
        return 0;
    // Example: 2 x 2 pixels at 24 bits have 8-byte rows (6 pixel bytes, 2 padding), so the file is
    // 54 + 16 = 70 bytes.
    return 14 + 40 + (bitCount == 1 ? 8 : 0) + rowsSize();
}

void rowsToPicture(const Layout &layout, const char *rows, uchar *picture)
{
    const int rowSize = layout.rowSize();
    const int bytesPerLine = layout.pictureBytesPerLine();
    for (int y = 0; y < layout.height; ++y) {
        // Picture row y comes from engine row height-1-y, which turns the rows top-down; 64-bit
        // offsets keep large pages from overflowing int.
        const auto *source = reinterpret_cast<const uchar *>(rows) + qint64(layout.height - 1 - y) * rowSize;
        uchar *target = picture + qint64(y) * bytesPerLine;
        if (layout.bitCount == 1) {
            std::memcpy(target, source, size_t(rowSize));
            continue;
        }
        auto *pixels = reinterpret_cast<quint32 *>(target);
        // Blue, green, red read as one little-endian word are 0x..RRGGBB already; the fourth byte
        // (the next pixel's blue) is masked off. The last pixel is read byte by byte: its word
        // could reach past the rows.
        const int last = layout.width - 1;
        for (int x = 0; x < last; ++x, source += 3) {
            quint32 word;
            std::memcpy(&word, source, sizeof word);
            pixels[x] = 0xff000000u | qFromLittleEndian(word);
        }
        pixels[last] = 0xff000000u | quint32(source[2]) << 16 | quint32(source[1]) << 8 | source[0];
    }
}

qint64 readFile(const Layout &layout, const uchar *picture, qint64 offset, char *data, qint64 size)
{
    const QByteArray headers = layout.fileHeaders();
    // The read is clipped to the file's end, and a negative size reads nothing.
    const qint64 end = qMin(layout.fileSize(), offset + qMax<qint64>(0, size));
    qint64 written = 0;
    qint64 at = qMax<qint64>(0, offset);
    while (at < end) {
        if (at < headers.size()) {
            const qint64 count = qMin<qint64>(headers.size() - at, end - at);
            std::memcpy(data + written, headers.constData() + at, size_t(count));
            written += count;
            at += count;
            continue;
        }
        const int rowSize = layout.rowSize();
        const qint64 position = at - headers.size();
        // File rows are bottom-up, so file row r is picture row height-1-r; each pass copies at
        // most the rest of one row.
        const int fileRow = int(position / rowSize);
        const int column = int(position % rowSize);
        const int count = int(qMin<qint64>(rowSize - column, end - at));
        const uchar *source = picture + qint64(layout.height - 1 - fileRow) * layout.pictureBytesPerLine();
        char *target = data + written;
        if (layout.bitCount == 1) {
            std::memcpy(target, source + column, size_t(count));
        } else {
            // A file row is pixelBytes of blue, green, red, then zero padding up to rowSize: width
            // 2 gives 6 pixel bytes and 2 padding bytes.
            const int pixelBytes = layout.width * 3;
            const auto *pixels = reinterpret_cast<const quint32 *>(source);
            // One byte of the row: blue, green and red of each pixel, then the zero padding.
            auto byteAt = [&](int byte) {
                return byte < pixelBytes ? char(pixels[byte / 3] >> (8 * (byte % 3))) : char(0);
            };
            int i = 0;
            int byte = column;
            // A range may start mid-pixel, so single bytes are taken up to the next pixel
            // boundary, then whole pixels three bytes at a time, then the rest singly (a partial
            // last pixel and the padding).
            for (; i < count && byte % 3; ++i, ++byte)
                target[i] = byteAt(byte);
            for (; i + 3 <= count && byte + 3 <= pixelBytes; i += 3, byte += 3) {
                const quint32 pixel = pixels[byte / 3];
                target[i] = char(pixel);
                target[i + 1] = char(pixel >> 8);
                target[i + 2] = char(pixel >> 16);
            }
            for (; i < count; ++i, ++byte)
                target[i] = byteAt(byte);
        }
        written += count;
        at += count;
    }
    return written;
}

} // namespace BmpFile
