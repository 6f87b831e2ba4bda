// folvane-bench-pdfs OUTDIR: writes the one-page PDFs the rendering benchmark uses.
//
//   text.pdf    A4, 66 lines of 10 pt Helvetica text
//   vector.pdf  A4, 2,500 stroked and filled paths (lines, curves, rectangles) in colour
//   photo.pdf   A4, a 2000 x 1500 JPEG photograph-like picture over most of the page, and a caption
//
// The content is deterministic (fixed seed), so runs compare like with like.

#include "document/engine/pdfwriter.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QTextStream>
#include <QtMath>

namespace {

// Catalog, pages, page, font, content (+ an optional image as object 6).
QByteArray onePage(const QByteArray &content, const QByteArray &image = QByteArray(), int imageWidth = 0,
                   int imageHeight = 0)
{
    // The references below take objects as numbered from 1 in the order they are appended: catalog
    // 1, pages 2, page 3, font 4, content 5, image 6.
    QByteArray resources = "/Font << /F1 4 0 R >>";
    if (!image.isEmpty())
        resources += " /XObject << /Im1 6 0 R >>";
    QList<QByteArray> objects;
    objects << QByteArray("<< /Type /Catalog /Pages 2 0 R >>");
    objects << QByteArray("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // A MediaBox of 595 x 842 points is A4 portrait.
    objects << QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << " + resources +
                          " >> /Contents 5 0 R >>");
    objects << QByteArray(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects << pdfStream(QByteArray(), content);
    if (!image.isEmpty())
        objects << pdfStream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(imageWidth) +
                                 " /Height " + QByteArray::number(imageHeight) +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                             image);
    return pdfOfObjects(objects);
}

QByteArray textPage()
{
    const QByteArray words[] = {"document", "store", "page", "the",   "of",      "rendering", "quick",
                                "brown",    "fox",   "and",  "order", "printed", "customer",  "copy"};
    // A fixed seed gives the same text on every run.
    QRandomGenerator random(7);
    // Starts 10 pt text with 12 pt leading at (50, 800); each ' moves down one line first, so the
    // 66 lines run from y = 788 down to y = 8.
    QByteArray content = "BT /F1 10 Tf 12 TL 50 800 Td\n";
    for (int line = 0; line < 66; ++line) {
        QByteArray text;
        // Whole words are added until the line holds at least 95 bytes, so most lines end a little
        // past 95.
        while (text.size() < 95)
            text += words[random.bounded(int(std::size(words)))] + ' ';
        content += "(" + text + ") '\n";
    }
    return onePage(content + "ET\n");
}

QByteArray vectorPage()
{
    QRandomGenerator random(11);
    auto coordinate = [&random](int limit) -> QByteArray {
        // Gives one decimal place in [0, limit): for a limit of 595, from 0.0 up to 594.9.
        return QByteArray::number(random.bounded(limit * 10) / 10.0);
    };
    auto colour = [&random]() -> QByteArray {
        return QByteArray::number(random.bounded(100) / 100.0) + ' ' +
               QByteArray::number(random.bounded(100) / 100.0) + ' ' +
               QByteArray::number(random.bounded(100) / 100.0);
    };
    QByteArray content;
    for (int i = 0; i < 2500; ++i) {
        // Cycles a stroked line, a stroked Bézier curve and a filled rectangle; 2,500 paths make
        // 834 lines, 833 curves and 833 rectangles.
        switch (i % 3) {
        case 0:
            // Line widths run from 0.2 to 3.1 points.
            content += colour() + " RG " + QByteArray::number(0.2 + random.bounded(30) / 10.0) + " w " +
                       coordinate(595) + ' ' + coordinate(842) + " m " + coordinate(595) + ' ' +
                       coordinate(842) + " l S\n";
            break;
        case 1:
            content += colour() + " RG 1 w " + coordinate(595) + ' ' + coordinate(842) + " m " +
                       coordinate(595) + ' ' + coordinate(842) + ' ' + coordinate(595) + ' ' +
                       coordinate(842) + ' ' + coordinate(595) + ' ' + coordinate(842) + " c S\n";
            break;
        default:
            // Corners are kept within 560 x 800 so that rectangles of 5 to 64 points mostly stay
            // on the page.
            content += colour() + " rg " + coordinate(560) + ' ' + coordinate(800) + ' ' +
                       QByteArray::number(5 + random.bounded(60)) + ' ' +
                       QByteArray::number(5 + random.bounded(60)) + " re f\n";
        }
    }
    // Drawn after every path, so the title lies on top.
    content += "0 0 0 rg BT /F1 24 Tf 72 770 Td (Vector drawing) Tj ET\n";
    return onePage(content);
}

QByteArray photoPage()
{
    // Smooth colour fields with fine texture and noise: compresses like a photograph.
    const int width = 2000, height = 1500;
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double texture = 18 * qSin(x * 0.09 + qSin(y * 0.013) * 4) * qCos(y * 0.07);
            // bounded(24) minus 12 gives noise from -12 to 11.
            const int noise = int(random.bounded(24)) - 12;
            // qBound clamps each channel to 0..255 after texture and noise push it outside.
            const int r = qBound(0, int(40 + 180 * u + texture + noise), 255);
            const int g = qBound(0, int(90 + 120 * qSin(3.1 * v + u) + texture + noise), 255);
            const int b = qBound(0, int(200 - 150 * v + texture * 0.5 + noise), 255);
            row[x] = qRgb(r, g, b);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // An empty result is reported by main as a file it cannot write.
    if (!picture.save(&buffer, "JPEG", 85))
        return QByteArray();
    // The cm matrix draws the unit image square as 515 x 386 points with its corner at (40, 400);
    // 515 / 386 keeps the 4:3 shape of 2000 x 1500.
    const QByteArray content =
        "q 515 0 0 386 40 400 cm /Im1 Do Q\n"
        "0 0 0 rg BT /F1 14 Tf 40 370 Td (A photograph-like picture, 2000 x 1500 pixels) Tj ET\n";
    return onePage(content, jpeg, width, height);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Exit code 2 for wrong usage, 1 for any folder or file failure.
    if (app.arguments().size() != 2) {
        QTextStream(stderr) << "usage: folvane-bench-pdfs OUTDIR\n";
        return 2;
    }
    const QDir dir(app.arguments().at(1));
    // Creates the output folder and any missing parents; an existing folder succeeds.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("text.pdf"), textPage()},
        {QStringLiteral("vector.pdf"), vectorPage()},
        {QStringLiteral("photo.pdf"), photoPage()},
    };
    for (const auto &file : files) {
        QFile out(dir.filePath(file.first));
        // A page that failed to build (empty), a file that cannot be opened and a short write all
        // count as failures.
        if (file.second.isEmpty() || !out.open(QIODevice::WriteOnly) ||
            out.write(file.second) != file.second.size()) {
            QTextStream(stderr) << "cannot write " << out.fileName() << "\n";
            return 1;
        }
    }
    return 0;
}
