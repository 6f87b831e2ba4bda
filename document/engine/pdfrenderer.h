#pragma once

#include "document/renderipc/bmpfile.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

// The PDF engine's renderer: turns pages of a PDF held in memory into device-independent bitmaps.
// It parses and rasterizes data from the network, so only the rendering workers run it on store
// pages; the client's own process does not link it. A small interface, so that tests can put a
// fake behind it.
namespace PdfEngine {

// Asked before each band of a rendering; true stops it. Called on the rendering's thread.
using StopCheck = std::function<bool()>;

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
    // The caller's stop check said stop; not an engine failure.
    Cancelled = 1010,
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
    // page renders in bands; once `stopped` says so the next band is not started.
    virtual int rasterize(int page, double dpi, int colourMode, BitmapInfoHeader *header, QByteArray *pixels,
                          const StopCheck &stopped = StopCheck()) = 0;
};

// Opens a PDF from memory with the default renderer; null (and `error` set) when it cannot be read.
std::unique_ptr<RendererDocument> openDocument(const QByteArray &pdf, int *error = nullptr);

// Whether page `page` (from 1) draws pictures (image XObjects, also inside forms); false when the
// PDF cannot be read.
bool pageHasImages(const QByteArray &pdf, int page);

} // namespace PdfEngine
