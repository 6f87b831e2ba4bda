#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

// The PDF engine the page rasterizer and the copy task drive: a renderer that turns pages of a PDF
// held in memory into device-independent bitmaps, and a splicer that copies pages of several PDFs
// into a new PDF file. Both are small interfaces so that a worker thread can use them with its own
// instance and tests can put a fake behind them.
namespace PdfEngine {

enum ColourMode
{
    Mono = 1,
    Gray = 2,
    Colour = 3
};

enum Error
{
    NoError = 0,
    PageOutOfRange = 9,
    NoDocument = 1001,
    OutOfMemory = 1002,
    UnsupportedColourMode = 1004,
    // The caller's cancel flag was set; not an engine failure.
    Cancelled = 1010,
};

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

    static int rowSize(int width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }
    // The 40 bytes, little-endian.
    QByteArray toBytes() const;
    static BitmapInfoHeader fromBytes(const QByteArray &bytes);
};

struct PageBox
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One open document. Page numbers count from 1; lengths are in points (1/72 inch).
class RendererDocument
{
public:
    virtual ~RendererDocument() = default;

    virtual int pageCount() const = 0;
    // Width and height of the page's crop box, unrotated; 0 for a bad page.
    virtual double pageWidth(int page) const = 0;
    virtual double pageHeight(int page) const = 0;
    // The page's own rotation: 0, 90, 180 or 270.
    virtual int pageRotation(int page) const = 0;
    virtual PageBox pageBox(int page) const = 0;

    // Renders the page at `dpi` (both directions) on white, with the page's own rotation applied,
    // as a bottom-up device-independent bitmap: header and rows that a standard BMP reader shows
    // upright; 24-bit pixels in blue-green-red order. Returns 0 or one of the Error codes. A large
    // page renders in bands; once `cancelled` is set the next band is not started.
    virtual int rasterize(int page, double dpi, int colourMode, BitmapInfoHeader *header, QByteArray *pixels,
                          const std::atomic<bool> *cancelled = nullptr) = 0;
};

// Opens a PDF from memory with the default renderer; null (and `error` set) when it cannot be read.
std::unique_ptr<RendererDocument> openDocument(const QByteArray &pdf, int *error = nullptr);

// Whether page `page` (from 1) draws pictures (image XObjects, also inside forms); false when the
// PDF cannot be read.
bool pageHasImages(const QByteArray &pdf, int page);

// Copies pages of source PDFs into one new PDF file. The file is written when the output is
// closed; creating the output already checks that the file can be written.
class Splicer
{
public:
    virtual ~Splicer() = default;

    // A source handle (>= 0), or -1 when the bytes are not a readable PDF.
    virtual int openSource(const QByteArray &pdf) = 0;
    // The PDF version of the source, for example "1.4"; empty for a bad handle.
    virtual QString sourceVersion(int source) const = 0;
    // The number of pages of the source; 0 for a bad handle.
    virtual int pageCount(int source) const = 0;
    virtual void closeSource(int source) = 0;

    // Starts a new output file of at least the given PDF version; false when the file cannot be
    // created (errorString() says why).
    virtual bool createOutput(const QString &path, const QString &version) = 0;
    // Copies page `page` (from 1) of the source into the output; false when that failed.
    virtual bool appendPage(int source, int page) = 0;
    // Writes and closes the output file; true only when the file is complete.
    virtual bool closeOutput() = 0;

    virtual QString errorString() const = 0;
};

std::unique_ptr<Splicer> createSplicer();

} // namespace PdfEngine
