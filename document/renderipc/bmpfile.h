#pragma once

#include <QByteArray>
#include <QtGlobal>

// The page bitmap as both ends of the rendering see it: the device-independent bitmap the PDF engine
// produces (bottom-up rows, 24-bit blue-green-red or one bit per pixel), the BMP file the page-image
// reply serves, and the picture a viewer shows (top-down rows, 32-bit RGB or one bit per pixel,
// as QImage lays them out). A worker turns the engine's rows into the picture; the client rebuilds
// the BMP file from the picture, byte for byte what the engine's rows would give.
namespace PdfEngine {

// The 40-byte BITMAPINFOHEADER of a device-independent bitmap. Rows are bottom-up (positive
// height) and padded to 4 bytes.
struct BitmapInfoHeader
{
    quint32 size = 40;
    qint32 width = 0;
    qint32 height = 0;
    quint16 planes = 1;
    quint16 bitCount = 0;
    quint32 compression = 0;
    quint32 sizeImage = 0;
    qint32 xPelsPerMeter = 0;
    qint32 yPelsPerMeter = 0;
    quint32 clrUsed = 0;
    quint32 clrImportant = 0;

    static int rowSize(int width, int bitCount) { return int((qint64(width) * bitCount + 31) / 32 * 4); }
    // The 40 bytes, little-endian.
    QByteArray toBytes() const;
    static BitmapInfoHeader fromBytes(const QByteArray &bytes);
};

} // namespace PdfEngine

namespace BmpFile {

// How the picture's rows are laid out.
enum class PictureFormat : quint32
{
    None = 0,
    // 0xffRRGGBB per pixel, as QImage::Format_RGB32.
    Rgb32 = 1,
    // One bit per pixel, leftmost pixel in the highest bit, 1 is white, as QImage::Format_Mono
    // with the colour table black, white.
    Mono = 2
};

// The bitmap of `width` x `height` pixels at 24 or 1 bits per pixel; invalid (zero sizes) when
// the numbers are out of range.
struct Layout
{
    int width = 0;
    int height = 0;
    int bitCount = 0;

    static Layout of(int width, int height, int bitCount);
    bool isValid() const { return width > 0 && height > 0; }
    PictureFormat pictureFormat() const;
    // Bytes per row of the engine's bitmap and of the BMP file.
    int rowSize() const { return PdfEngine::BitmapInfoHeader::rowSize(width, bitCount); }
    // Bytes per row of the picture (4-byte aligned, as QImage wants).
    int pictureBytesPerLine() const;
    qint64 pictureSize() const { return qint64(pictureBytesPerLine()) * height; }
    qint64 rowsSize() const { return qint64(rowSize()) * height; }
    // File header, info header and, for one bit per pixel, the palette (black, then white).
    QByteArray fileHeaders() const;
    qint64 fileSize() const;
};

// The engine's bottom-up rows into the picture's top-down rows.
void rowsToPicture(const Layout &layout, const char *rows, uchar *picture);
// `size` bytes of the BMP file from `offset` on, read from the picture: the headers, then the rows
// bottom-up. Returns the number of bytes written.
qint64 readFile(const Layout &layout, const uchar *picture, qint64 offset, char *data, qint64 size);

} // namespace BmpFile
