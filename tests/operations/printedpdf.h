/*
 * Opens a PDF file with Poppler and reads its pages back as text, as a media-box size in points,
 * or as a rendered ARGB image. Static helpers then turn rendered images into numbers: meanGrey
 * averages one area, difference compares two whole pictures, and pageShownOn finds which page of a
 * source PrintedPdf a printed sheet shows by rendering every source page and comparing headings.
 * Each per-page call creates its own poppler::page and frees it on return, so the object holds
 * only the loaded document.
 */
#pragma once

// Reads back what a test printed or copied into a PDF file, with Poppler.

#include <QImage>
#include <QString>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <memory>

class PrintedPdf
{
public:
    explicit PrintedPdf(const QString &path)
        : m_document(poppler::document::load_from_file(path.toStdString()))
    {
    }

    // This is false both for a file Poppler could not load (null document) and for an encrypted
    // one that stays locked. text, pageSizePoints and render call into m_document directly, so
    // they need a loaded document.
    bool isValid() const { return m_document && !m_document->is_locked(); }
    int pageCount() const { return m_document ? m_document->pages() : 0; }

    // Page `index` counts from 0.
    QString text(int index) const
    {
        // A null page gives an empty string, an empty size or a null image in these three readers.
        std::unique_ptr<poppler::page> page(m_document->create_page(index));
        if (!page)
            return QString();
        const poppler::byte_array bytes = page->text().to_utf8();
        // simplified() collapses the line breaks and runs of spaces in the extracted text, so a
        // page whose only text is its heading compares equal to a plain string such as "Page 4".
        return QString::fromUtf8(bytes.data(), int(bytes.size())).simplified();
    }

    QSizeF pageSizePoints(int index) const
    {
        std::unique_ptr<poppler::page> page(m_document->create_page(index));
        if (!page)
            return QSizeF();
        // The media box is in PDF points (1/72 inch), so an A4 page gives about 595 x 842.
        const poppler::rectf box = page->page_rect(poppler::media_box);
        return QSizeF(box.width(), box.height());
    }

    QImage render(int index, double dpi) const
    {
        std::unique_ptr<poppler::page> page(m_document->create_page(index));
        if (!page)
            return QImage();
        poppler::page_renderer renderer;
        renderer.set_image_format(poppler::image::format_argb32);
        // The resolution scales the pixel size: at 72 dpi one pixel is one point, and at 150 dpi
        // an A4 page is about 1240 x 1754 pixels.
        const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
        if (!image.is_valid())
            return QImage();
        // This QImage constructor wraps Poppler's buffer without copying it. copy() detaches the
        // image before the poppler::image and its buffer go out of scope.
        return QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
                      image.bytes_per_row(), QImage::Format_ARGB32)
            .copy();
    }

    // Mean grey level (0 black .. 255 white) of a rectangle given in fractions of the page.
    static double meanGrey(const QImage &image, const QRectF &fraction)
    {
        // Fractions become whole pixels by truncation. On a 200 x 100 image, (0.1, 0.2, 0.5, 0.5)
        // covers x 20..119 and y 20..69, which is 100 x 50 pixels.
        const QRect area(int(fraction.x() * image.width()), int(fraction.y() * image.height()),
                         int(fraction.width() * image.width()), int(fraction.height() * image.height()));
        qint64 sum = 0;
        qint64 count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                sum += qGray(image.pixel(x, y));
                ++count;
            }
        }
        // An area too small to hold a whole pixel counts nothing and returns -1, which lies
        // outside 0..255.
        return count ? double(sum) / count : -1;
    }

    // Which of the document's pages a printed sheet shows: the page whose "Page N" heading, rendered
    // by Poppler from the store's file, is closest to the sheet's heading.
    static int pageShownOn(const QImage &sheet, const PrintedPdf &source, int pageCount)
    {
        // A fixed window, in fractions of the sheet, is taken as where each page's heading is
        // printed.
        const QRectF heading(0.05, 0.03, 0.35, 0.1);
        const QRect area(int(heading.x() * sheet.width()), int(heading.y() * sheet.height()),
                         int(heading.width() * sheet.width()), int(heading.height() * sheet.height()));
        const QImage printed = sheet.copy(area).convertToFormat(QImage::Format_Grayscale8);
        int best = 0;
        double bestDifference = 1e300;
        for (int page = 1; page <= pageCount; ++page) {
            // Each source page is stretched to the sheet's pixel size and cut to the same area, so
            // both grayscale crops have equal dimensions and can be compared byte by byte.
            const QImage original = source.render(page - 1, 150)
                                        .scaled(sheet.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .copy(area)
                                        .convertToFormat(QImage::Format_Grayscale8);
            double difference = 0;
            for (int y = 0; y < printed.height(); ++y) {
                const uchar *a = printed.constScanLine(y);
                const uchar *b = original.constScanLine(y);
                for (int x = 0; x < printed.width(); ++x)
                    difference += qAbs(int(a[x]) - int(b[x]));
            }
            // Only a strictly smaller sum replaces the best page, so on a tie the lower page wins.
            // With pageCount 0 the loop never runs and 0 is returned, which is not a page number.
            if (difference < bestDifference) {
                bestDifference = difference;
                best = page;
            }
        }
        return best;
    }

    // Mean grey difference (0 .. 255) of two pictures, both brought to one small size first.
    static double difference(const QImage &a, const QImage &b)
    {
        // Both pictures are resampled to the same 200 x 280 grid whatever their aspect ratio, so
        // images of different resolutions can be compared pixel by pixel over 56000 pixels.
        const QSize size(200, 280);
        const QImage first = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_Grayscale8);
        const QImage second = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_Grayscale8);
        qint64 sum = 0;
        for (int y = 0; y < size.height(); ++y) {
            const uchar *p = first.constScanLine(y);
            const uchar *q = second.constScanLine(y);
            for (int x = 0; x < size.width(); ++x)
                sum += qAbs(int(p[x]) - int(q[x]));
        }
        // Dividing by the pixel count gives the mean difference per pixel: identical pictures give
        // 0, and all black against all white gives 255.
        return double(sum) / (size.width() * size.height());
    }

private:
    std::unique_ptr<poppler::document> m_document;
};
