/*
 * Tests the PDF engine's page rasterizer and its page splicer. The rasterizer tests open fixture
 * PDFs with openDocument and call rasterize, which fills a 40-byte bitmap header and raw bottom-up
 * rows. They check the header fields, row padding, colour against pdftoppm, one-bit output against
 * the colour rendering, page geometry and error codes. renderPage and decodeDib turn a header and
 * its rows into a QImage by putting a BMP file header in front, and differingShare counts how many
 * pixels differ between two images. The splicer tests open sources, create an output, append pages
 * and close it, then reread the file with poppler.
 */
#include "document/engine/pdfrenderer.h"
#include "document/service/pdfengine.h"
#include "testpdf.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <poppler-document.h>
#include <poppler-page.h>

using namespace PdfEngine;

namespace {

// Reads engine output the way any BMP reader does: a 14-byte file header is put in front and the
// whole is decoded by Qt's BMP reader.
QImage decodeDib(const BitmapInfoHeader &header, const QByteArray &pixels)
{
    // A one-bit BMP needs a two-entry colour table after the header, because clrUsed is 0. Each
    // entry is four bytes (blue, green, red, reserved), so index 0 is black and index 1 is white.
    const QByteArray palette = header.bitCount == 1 ? QByteArray("\0\0\0\0\xff\xff\xff\0", 8) : QByteArray();
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const QByteArray body = header.toBytes() + palette + pixels;
    // The file-size field at offset 2 counts the 14-byte file header plus the header, the colour
    // table and the rows.
    qToLittleEndian<quint32>(quint32(14 + body.size()), file.data() + 2);
    // The pixel-data offset at byte 10 skips the file header, the 40-byte info header and any
    // colour table: 54 for colour and grey, 62 for one bit.
    qToLittleEndian<quint32>(quint32(14 + 40 + palette.size()), file.data() + 10);
    return QImage::fromData(file + body, "BMP");
}

// Returns a null image if the document fails to open or rasterize returns anything but NoError.
// `error` is written only once the document has opened.
QImage renderPage(const QByteArray &pdf, int page, double dpi, int mode, int *error = nullptr)
{
    std::unique_ptr<RendererDocument> document = openDocument(pdf);
    if (!document)
        return QImage();
    BitmapInfoHeader header;
    QByteArray pixels;
    const int result = document->rasterize(page, dpi, mode, &header, &pixels);
    if (error)
        *error = result;
    return result == NoError ? decodeDib(header, pixels) : QImage();
}

// Share of pixels whose colour differs from the reference by more than `tolerance` in a channel.
double differingShare(const QImage &a, const QImage &b, int tolerance)
{
    // Converting both images to RGB32 lets every scanline be read as QRgb whatever the source
    // format is (one-bit, grey or PPM). The loop takes its bounds from the first image, so callers
    // check that the sizes match first.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (qAbs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                qAbs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                qAbs(qBlue(p[col]) - qBlue(q[col])) > tolerance)
                ++differing;
        }
    }
    // The result is a fraction of the pixel count: for example, 100 differing pixels out of 500
    // 000 gives 0.0002.
    return double(differing) / (qint64(x.width()) * x.height());
}

} // namespace

class TestPdfEngine : public QObject
{
    Q_OBJECT

private slots:
    void headerAndRows_data();
    void headerAndRows();
    void pixelsMatchPdftoppm_data();
    void pixelsMatchPdftoppm();
    void rotatedPageIsUpright();
    void monoFollowsColourRendering_data();
    void monoFollowsColourRendering();
    void pageGeometry();
    void errors();
    void openFailures();

    void splicerJoinsPages();
    void splicerReportsFailures();
    void abandonedOutputKeepsOldFile();
};

void TestPdfEngine::headerAndRows_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bitCount");

    // The expected sizes are the page size in points times dpi/72, rounded up. For example, 842 ×
    // 150/72 = 1754.17 gives 1755, and 595 × 150/72 = 1239.58 gives 1240.
    QTest::newRow("A4 colour 72") << "portrait.pdf" << 1 << 72.0 << int(Colour) << 595 << 842 << 24;
    QTest::newRow("A4 colour 150") << "portrait.pdf" << 1 << 150.0 << int(Colour) << 1240 << 1755 << 24;
    QTest::newRow("A4 mono 150") << "portrait.pdf" << 1 << 150.0 << int(Mono) << 1240 << 1755 << 1;
    QTest::newRow("A4 grey 72") << "portrait.pdf" << 1 << 72.0 << int(Gray) << 595 << 842 << 8;
    // At 28.8 dpi the scale is 0.4: 842 × 0.4 = 336.8 becomes 337, and 595 × 0.4 gives exactly
    // 238.
    QTest::newRow("landscape 28.8") << "landscape.pdf" << 1 << 28.8 << int(Colour) << 337 << 238 << 24;
    // Page 2 is stored as 595 × 842, and its /Rotate 90 swaps the width and height in the output.
    QTest::newRow("rotate 90 shown turned") << "rotated.pdf" << 2 << 72.0 << int(Colour) << 842 << 595 << 24;
    QTest::newRow("odd width mono") << "mixed.pdf" << 3 << 10.0 << int(Mono) << 59 << 83 << 1;
}

void TestPdfEngine::headerAndRows()
{
    QFETCH(QString, fixture);
    QFETCH(int, page);
    QFETCH(double, dpi);
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bitCount);

    std::unique_ptr<RendererDocument> document = openDocument(readFixture(fixture));
    QVERIFY(document);
    BitmapInfoHeader header;
    QByteArray pixels;
    QCOMPARE(document->rasterize(page, dpi, mode, &header, &pixels), int(NoError));

    const QByteArray bytes = header.toBytes();
    QCOMPARE(bytes.size(), 40);
    const BitmapInfoHeader read = BitmapInfoHeader::fromBytes(bytes);
    QCOMPARE(read.size, 40u);
    QCOMPARE(read.width, width);
    QCOMPARE(read.height, height); // positive: bottom-up rows
    QCOMPARE(read.planes, quint16(1));
    QCOMPARE(int(read.bitCount), bitCount);
    QCOMPARE(read.compression, 0u);
    // Each row is padded to a multiple of four bytes. For 59 pixels at one bit: (59 + 31) / 32 = 2
    // words, which is 8 bytes per row and 664 bytes over 83 rows.
    const int rowSize = ((width * bitCount + 31) / 32) * 4;
    QCOMPARE(read.sizeImage, quint32(rowSize * height));
    QCOMPARE(pixels.size(), rowSize * height);
    // The header does not record a resolution, and no colour-table count is given.
    QCOMPARE(read.xPelsPerMeter, 0);
    QCOMPARE(read.clrUsed, 0u);
}

void TestPdfEngine::pixelsMatchPdftoppm_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("dpi");

    QTest::newRow("text") << "portrait.pdf" << 1 << 96.0;
    QTest::newRow("vector") << "vector.pdf" << 1 << 96.0;
    // Large enough to be rendered in bands: no seams.
    QTest::newRow("vector, banded") << "vector.pdf" << 1 << 250.0;
    QTest::newRow("text, banded") << "portrait.pdf" << 1 << 300.0;
    QTest::newRow("image") << "image.pdf" << 1 << 50.0;
    QTest::newRow("rotated") << "rotated.pdf" << 2 << 72.0;
    QTest::newRow("A5 odd width") << "mixed.pdf" << 3 << 33.0;
}

void TestPdfEngine::pixelsMatchPdftoppm()
{
    QFETCH(QString, fixture);
    QFETCH(int, page);
    QFETCH(double, dpi);

    // The comparison needs the external pdftoppm tool, so each row is skipped rather than failed
    // when it is not found.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm is not installed");
    QTemporaryDir dir;
    QProcess process;
    process.start(pdftoppm,
                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                   QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                   QStringLiteral(FOLVANE_FIXTURES_DIR "/") + fixture, dir.filePath(QStringLiteral("ref"))});
    // Waits at most 60 seconds for the reference rendering.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QImage reference(dir.filePath(QStringLiteral("ref.ppm")));
    QVERIFY(!reference.isNull());

    // Only colour mode is compared, because pdftoppm writes a colour PPM by default.
    const QImage ours = renderPage(readFixture(fixture), page, dpi, Colour);
    QCOMPARE(ours.size(), reference.size());
    // Both are Splash renderings; allow for anti-aliasing differences at edges only.
    QVERIFY2(differingShare(ours, reference, 48) < 0.0002,
             qPrintable(QString::number(differingShare(ours, reference, 48))));
}

void TestPdfEngine::rotatedPageIsUpright()
{
    // A black square in the top left corner of the unrotated page; /Rotate 90 turns the page
    // clockwise, so it must show in the top right corner, and the page becomes landscape.
    const QByteArray pdf = makeTestPdf({{200, 100, 90, "0 0 0 rg 0 50 50 50 re f"}});
    // A 200 × 100 point page turned by 90 degrees becomes 100 pixels wide and 200 tall at 72 dpi.
    // The four probes sample the centre of each quarter.
    const QImage image = renderPage(pdf, 1, 72, Colour);
    QCOMPARE(image.size(), QSize(100, 200));
    QCOMPARE(QColor(image.pixel(75, 25)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(25, 25)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(75, 175)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(25, 175)), QColor(Qt::white));

    // Colours keep their channels (blue-green-red rows) and their place on an unrotated page.
    const QImage colours = renderPage(readFixture(QStringLiteral("image.pdf")), 1, 72, Colour);
    // At 72 dpi, pixels equal points, so these probes sit at known places on the page. They would
    // catch red and blue being swapped.
    QCOMPARE(QColor(colours.pixel(122, 150)), QColor(Qt::red));
    QCOMPARE(QColor(colours.pixel(222, 150)), QColor(Qt::green));
    QCOMPARE(QColor(colours.pixel(122, 250)), QColor(Qt::blue));
    QCOMPARE(QColor(colours.pixel(222, 250)), QColor(Qt::white));
}

void TestPdfEngine::monoFollowsColourRendering_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QPoint>("black"); // at 72 dpi
    // The black point is given in 72-dpi coordinates and is scaled by dpi/72 in the test. For
    // example, at 250 dpi (172, 250) becomes (597, 868).
    QTest::newRow("vector 36 dpi") << "vector.pdf" << 36.0 << QPoint(172, 250);
    QTest::newRow("vector 72 dpi") << "vector.pdf" << 72.0 << QPoint(172, 250);
    QTest::newRow("vector 250 dpi, banded") << "vector.pdf" << 250.0 << QPoint(172, 250);
    // Pictures shrunk below 72 dpi take the thresholded path: red is dark, green light.
    QTest::newRow("picture 36 dpi, thresholded") << "image.pdf" << 36.0 << QPoint(122, 150);
    // Halftoned there: no single pixel of the red is sure to be black.
    QTest::newRow("picture 150 dpi") << "image.pdf" << 150.0 << QPoint();
}

void TestPdfEngine::monoFollowsColourRendering()
{
    QFETCH(QString, fixture);
    QFETCH(double, dpi);
    QFETCH(QPoint, black);
    const QByteArray pdf = readFixture(fixture);
    const QImage mono = renderPage(pdf, 1, dpi, Mono);
    const double scale = dpi / 72;
    // Mono mode must decode to a one-bit image. The top-left pixel (10, 10) is expected to be
    // blank page.
    QCOMPARE(mono.depth(), 1);
    if (!black.isNull())
        QCOMPARE(QColor(mono.pixel(int(black.x() * scale), int(black.y() * scale))), QColor(Qt::black));
    QCOMPARE(QColor(mono.pixel(10, 10)), QColor(Qt::white));

    // Where the colour rendering is black or white, so is the one-bit one (colours in between
    // are halftoned).
    const QImage grey = renderPage(pdf, 1, dpi, Colour).convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(grey.size(), mono.size());
    qint64 differing = 0, compared = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const int level = qGray(grey.pixel(x, y));
            // Grey levels strictly between 16 and 240 are skipped, because halftoning may set such
            // pixels either way.
            if (level > 16 && level < 240)
                continue;
            ++compared;
            // A pixel counts as a mismatch when near-white colour is not white in mono, or
            // near-black colour is white in mono.
            differing += (level >= 240) != (mono.pixel(x, y) == qRgb(255, 255, 255));
        }
    // At least half the page must be near-black or near-white; otherwise the comparison would
    // prove little.
    QVERIFY(compared > grey.width() * grey.height() / 2);
    // Fewer than 1 in 500 of the compared pixels may disagree.
    QVERIFY2(differing < compared / 500, qPrintable(QString::number(differing)));
}

void TestPdfEngine::pageGeometry()
{
    std::unique_ptr<RendererDocument> document = openDocument(readFixture(QStringLiteral("rotated.pdf")));
    QVERIFY(document);
    QCOMPARE(document->pageCount(), 2);
    // Pages are numbered from 1.
    QCOMPARE(document->pageRotation(1), 0);
    QCOMPARE(document->pageRotation(2), 90);
    // The crop box as stored, before rotation.
    QCOMPARE(document->pageWidth(2), 595.0);
    QCOMPARE(document->pageHeight(2), 842.0);
    const PageBox box = document->pageBox(2);
    QCOMPARE(box.x2 - box.x1, 595.0);
    QCOMPARE(box.y2 - box.y1, 842.0);
    // Asking for page 3 of a two-page document, or page 0, gives zero sizes rather than an error
    // code.
    QCOMPARE(document->pageWidth(3), 0.0);
    QCOMPARE(document->pageHeight(0), 0.0);
}

void TestPdfEngine::errors()
{
    std::unique_ptr<RendererDocument> document = openDocument(readFixture(QStringLiteral("portrait.pdf")));
    QVERIFY(document);
    BitmapInfoHeader header;
    QByteArray pixels;
    // Modes 0 and 4 are rejected before any page is rendered.
    QCOMPARE(document->rasterize(1, 72, 0, &header, &pixels), int(UnsupportedColourMode));
    QCOMPARE(document->rasterize(1, 72, 4, &header, &pixels), int(UnsupportedColourMode));
    // portrait.pdf has fewer than four pages, so 0 and 4 are both out of range.
    QCOMPARE(document->rasterize(0, 72, Colour, &header, &pixels), int(PageOutOfRange));
    QCOMPARE(document->rasterize(4, 72, Colour, &header, &pixels), int(PageOutOfRange));
}

void TestPdfEngine::openFailures()
{
    int error = 0;
    // Empty input and a file with only a PDF header both fail the same way: a null document and
    // NoDocument.
    QVERIFY(!openDocument(QByteArray(), &error));
    QCOMPARE(error, int(NoDocument));
    QVERIFY(!openDocument(QByteArray("%PDF-1.4 this is not a document"), &error));
    QCOMPARE(error, int(NoDocument));
    // On success the error is set back to NoError, overwriting the earlier NoDocument.
    QVERIFY(openDocument(readFixture(QStringLiteral("portrait.pdf")), &error));
    QCOMPARE(error, int(NoError));
}

void TestPdfEngine::splicerJoinsPages()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("copy.pdf"));
    std::unique_ptr<Splicer> splicer = createSplicer();
    const int portrait = splicer->openSource(readFixture(QStringLiteral("portrait.pdf")));
    const int landscape = splicer->openSource(readFixture(QStringLiteral("landscape.pdf")));
    const int mixed = splicer->openSource(readFixture(QStringLiteral("mixed.pdf")));
    QVERIFY(portrait >= 0 && landscape >= 0 && mixed >= 0);
    QCOMPARE(splicer->sourceVersion(portrait), QStringLiteral("1.4"));
    // The output takes its PDF version from one of its sources.
    QVERIFY2(splicer->createOutput(output, splicer->sourceVersion(portrait)),
             qPrintable(splicer->errorString()));
    QVERIFY(splicer->appendPage(portrait, 2));
    // A source may go before the output is written.
    QVERIFY(splicer->appendPage(landscape, 1));
    splicer->closeSource(landscape);
    QVERIFY(splicer->appendPage(mixed, 3));
    QVERIFY2(splicer->closeOutput(), qPrintable(splicer->errorString()));

    // The output is reread with poppler rather than the engine, so it must stand on its own as a
    // PDF.
    std::unique_ptr<poppler::document> written(poppler::document::load_from_file(output.toStdString()));
    QVERIFY(written);
    QCOMPARE(written->pages(), 3);
    // The expected sizes follow the order of appending: portrait page 2, landscape page 1, then
    // the A5 page 3 of mixed.pdf.
    const QSizeF expected[] = {{595, 842}, {842, 595}, {420, 595}};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<poppler::page> page(written->create_page(i));
        QCOMPARE(QSizeF(page->page_rect().width(), page->page_rect().height()), expected[i]);
    }
    std::unique_ptr<poppler::page> first(written->create_page(0));
    // Finding the page's text proves that its content was copied, not just its size.
    QVERIFY(first->text().to_latin1().find("Nothing to find here") != std::string::npos);
}

void TestPdfEngine::splicerReportsFailures()
{
    std::unique_ptr<Splicer> splicer = createSplicer();
    QCOMPARE(splicer->openSource(QByteArray("not a pdf")), -1);
    QVERIFY(!splicer->errorString().isEmpty());
    // An index that was never opened gives an empty version.
    QVERIFY(splicer->sourceVersion(7).isEmpty());

    QTemporaryDir dir;
    // createOutput fails when the parent folders do not exist, and it sets an error string.
    QVERIFY(!splicer->createOutput(dir.filePath(QStringLiteral("missing/folder/copy.pdf")),
                                   QStringLiteral("1.4")));
    QVERIFY(!splicer->errorString().isEmpty());
    const int source = splicer->openSource(readFixture(QStringLiteral("portrait.pdf")));
    QVERIFY(!splicer->appendPage(source, 1)); // no output
    QVERIFY(!splicer->closeOutput());

    QVERIFY(splicer->createOutput(dir.filePath(QStringLiteral("copy.pdf")), QStringLiteral("1.4")));
    // Page 4 is past the end of portrait.pdf, and source + 1 was never opened, so both appends
    // fail.
    QVERIFY(!splicer->appendPage(source, 4));
    QVERIFY(!splicer->appendPage(source + 1, 1));
}

void TestPdfEngine::abandonedOutputKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.pdf"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is the marker that must survive an output that is never closed.
        old.write("old content");
    }
    {
        // The splicer is destroyed with its output still open, without closeOutput.
        std::unique_ptr<Splicer> splicer = createSplicer();
        const int source = splicer->openSource(readFixture(QStringLiteral("portrait.pdf")));
        QVERIFY(splicer->createOutput(path, QStringLiteral("1.4")));
        QVERIFY(splicer->appendPage(source, 1));
    } // never closed
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    // Only one file may remain in the folder, so no partial output is left beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. QImage decoding works without a GUI.
QTEST_GUILESS_MAIN(TestPdfEngine)
#include "tst_pdfengine.moc"
