#include "document/engine/pdfrenderer.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace PdfEngine {

namespace {

// Renders with Poppler's Splash back end through poppler-cpp.
class PopplerDocument : public RendererDocument
{
public:
    PopplerDocument(const QByteArray &bytes, poppler::document *document)
        : m_bytes(bytes), m_document(document)
    {
    }

    int pageCount() const override { return m_document->pages(); }

    double pageWidth(int page) const override
    {
        const PageBox box = pageBox(page);
        return box.x2 - box.x1;
    }

    double pageHeight(int page) const override
    {
        const PageBox box = pageBox(page);
        return box.y2 - box.y1;
    }

    int pageRotation(int page) const override
    {
        std::unique_ptr<poppler::page> p(createPage(page));
        if (!p)
            return 0;
        switch (p->orientation()) {
        case poppler::page::landscape:
            return 90;
        case poppler::page::upside_down:
            return 180;
        case poppler::page::seascape:
            return 270;
        default:
            return 0;
        }
    }

    PageBox pageBox(int page) const override
    {
        PageBox box;
        std::unique_ptr<poppler::page> p(createPage(page));
        if (!p)
            return box;
        const poppler::rectf rect = p->page_rect(poppler::crop_box);
        box.x1 = rect.left();
        box.y1 = rect.top();
        box.x2 = rect.right();
        box.y2 = rect.bottom();
        return box;
    }

    int rasterize(int page, double dpi, int colourMode, BitmapInfoHeader *header, QByteArray *pixels,
                  const StopCheck &stopped) override
    {
        if (colourMode != Mono && colourMode != Gray && colourMode != Colour)
            return UnsupportedColourMode;
        std::unique_ptr<poppler::page> p(createPage(page));
        if (!p)
            return PageOutOfRange;
        try {
            return render(*p, page - 1, dpi, colourMode, header, pixels, stopped);
        } catch (const std::bad_alloc &) {
            pixels->clear();
            return OutOfMemory;
        }
    }

private:
    poppler::page *createPage(int page) const
    {
        if (page < 1 || page > m_document->pages())
            return nullptr;
        return m_document->create_page(page - 1);
    }

    int render(const poppler::page &page, int pageIndex, double dpi, int colourMode, BitmapInfoHeader *header,
               QByteArray *pixels, const StopCheck &stopped) const
    {
        // The renderer applies the page's own rotation, so the result is upright. The bitmap covers
        // the page's last partial pixel, as other Poppler-based renderers do.
        const poppler::rectf box = page.page_rect(poppler::crop_box);
        const bool turned =
            page.orientation() == poppler::page::landscape || page.orientation() == poppler::page::seascape;
        const int width = pixelsFor(turned ? box.height() : box.width(), dpi);
        const int height = pixelsFor(turned ? box.width() : box.height(), dpi);
        if (width <= 0 || height <= 0)
            return OutOfMemory;

        const int bitCount = colourMode == Mono ? 1 : colourMode == Gray ? 8 : 24;
        const int rowSize = BitmapInfoHeader::rowSize(width, bitCount);
        const qint64 sizeImage = qint64(rowSize) * height;
        if (sizeImage > std::numeric_limits<int>::max() - 1024)
            return OutOfMemory;
        *pixels = QByteArray(int(sizeImage), Qt::Uninitialized);

        // Large pages render in horizontal bands of at most BandPixels, one after the other, so the
        // intermediate bitmaps of a band (Poppler's and its copy, about 6 bytes a pixel) stay small
        // next to the output. Bands are exact slices of the page, so the result is the same as one
        // rendering; each band's rows go straight to their place. More bands on more threads were
        // measured too: faster on an idle machine, slower on a busy one (every band repeats the
        // page's set-up: fonts, glyphs, decoded pictures), and over the memory budget on pages with
        // large pictures. Pages already render side by side in the rendering workers.
        const qint64 pixelCount = qint64(width) * height;
        const int bands = int(qMin<qint64>(height, (pixelCount + BandPixels - 1) / BandPixels));
        const int bandHeight = (height + bands - 1) / bands;
        const bool thresholdMono = colourMode == Mono && dpi < 72 && pageHasImages(m_bytes, pageIndex + 1);
        const Band whole{width, height, rowSize, bitCount, colourMode, dpi, pixels->data(), thresholdMono};
        for (int band = 0; band < bands; ++band) {
            if (stopped && stopped()) {
                pixels->clear();
                return Cancelled;
            }
            if (!renderBand(page, whole, band * bandHeight, bandHeight)) {
                pixels->clear();
                return OutOfMemory;
            }
        }

        *header = BitmapInfoHeader();
        header->width = width;
        header->height = height;
        header->bitCount = quint16(bitCount);
        header->sizeImage = quint32(sizeImage);
        return NoError;
    }

    // The output bitmap: its size, row layout and where its rows live.
    struct Band
    {
        int width;
        int height;
        int rowSize;
        int bitCount;
        int colourMode;
        double dpi;
        char *pixels;
        bool thresholdMono;
    };

    static constexpr qint64 BandPixels = 4 * 1024 * 1024;

    // Renders rows [top, top + rows) of the page into their place in the bottom-up bitmap. Safe on
    // any thread; catches its own allocation failures.
    static bool renderBand(const poppler::page &page, const Band &out, int top, int rows) noexcept
    {
        rows = qMin(rows, out.height - top);
        if (rows <= 0)
            return true;
        try {
            poppler::page_renderer renderer;
            renderer.set_paper_color(0xffffffff);
            // One bit per pixel takes the faster of two paths (measured on text, vector and
            // photograph pages): Poppler's own one-bit mode (no anti-aliasing, halftoned pictures),
            // several times faster than colour on vector drawings, except where it shrinks pictures
            // (below 72 dpi); there the colour rendering, thresholded, is faster.
            const bool nativeMono = out.colourMode == Mono && !out.thresholdMono;
            renderer.set_render_hint(poppler::page_renderer::antialiasing, !nativeMono);
            renderer.set_render_hint(poppler::page_renderer::text_antialiasing, !nativeMono);
            renderer.set_image_format(nativeMono               ? poppler::image::format_mono
                                      : out.colourMode == Gray ? poppler::image::format_gray8
                                                               : poppler::image::format_bgr24);
            // poppler-cpp's one-bit images state rows of (width + 7) / 8 bytes but are filled with
            // rows padded to 4 bytes; a width of whole 32-pixel words makes the two agree (the
            // extra columns are paper and fall into the bitmap's own row padding).
            const int renderWidth = nativeMono ? (out.width + 31) / 32 * 32 : out.width;
            const poppler::image image =
                renderer.render_page(&page, out.dpi, out.dpi, 0, top, renderWidth, rows);
            if (!image.is_valid() || image.width() != renderWidth || image.height() != rows)
                return false;
            if (nativeMono && image.bytes_per_row() != renderWidth / 8)
                return false;
            const uchar *source = reinterpret_cast<const uchar *>(image.const_data());
            const int stride = image.bytes_per_row();
            for (int y = 0; y < rows; ++y) {
                // Device-independent bitmaps store the bottom row first.
                const uchar *in = source + qint64(y) * stride;
                uchar *row =
                    reinterpret_cast<uchar *>(out.pixels) + qint64(out.height - 1 - top - y) * out.rowSize;
                if (out.bitCount == 24) {
                    std::memcpy(row, in, size_t(out.width) * 3);
                    std::memset(row + out.width * 3, 0, size_t(out.rowSize - out.width * 3));
                } else if (out.bitCount == 8) {
                    std::memcpy(row, in, size_t(out.width));
                    std::memset(row + out.width, 0, size_t(out.rowSize - out.width));
                } else if (nativeMono) {
                    // Leftmost pixel in the highest bit, 1 is white: the layout of the bitmap too.
                    const int bytes = (out.width + 7) / 8;
                    std::memcpy(row, in, size_t(bytes));
                    std::memset(row + bytes, 0, size_t(out.rowSize - bytes));
                } else {
                    packMonoRow(in, out.width, row, out.rowSize);
                }
            }
            return true;
        } catch (...) {
            return false;
        }
    }

    // Packs a row of blue-green-red pixels into bits by their luminance, leftmost pixel in the
    // highest bit; 1 is white.
    static void packMonoRow(const uchar *in, int width, uchar *out, int rowSize)
    {
        std::memset(out, 0, size_t(rowSize));
        for (int x = 0; x < width; ++x, in += 3) {
            // 0.114 B + 0.587 G + 0.299 R >= 128, in integers
            if (29 * in[0] + 150 * in[1] + 77 * in[2] >= 128 * 256)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }

    static int pixelsFor(double points, double dpi)
    {
        const double pixels = points * dpi / 72.0;
        if (!(pixels > 0) || pixels > std::numeric_limits<int>::max() / 4)
            return 0;
        // Tolerate rounding noise: 595 pt at 28.8 dpi is 238 pixels, not 239.
        return int(std::ceil(pixels - 1e-6));
    }

    // Poppler reads from the caller's buffer without copying it; this reference keeps it alive.
    QByteArray m_bytes;
    std::unique_ptr<poppler::document> m_document;
};

} // namespace

std::unique_ptr<RendererDocument> openDocument(const QByteArray &pdf, int *error)
{
    if (error)
        *error = NoDocument;
    if (pdf.isEmpty())
        return nullptr;
    const QByteArray bytes = pdf; // shares the data, which must outlive the poppler document
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.constData(), bytes.size()));
    if (!document || document->is_locked() || document->pages() < 1)
        return nullptr;
    if (error)
        *error = NoError;
    return std::make_unique<PopplerDocument>(bytes, document.release());
}

} // namespace PdfEngine
