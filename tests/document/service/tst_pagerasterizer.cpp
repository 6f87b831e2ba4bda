/*
 * Checks PageRasterizer, which renders one PDF page in a RenderPool worker and reports through
 * pageReady with BMP bytes, a QImage, a reduction factor and an outcome. Most cases render through
 * the worker and compare the result field by field or byte by byte with PageRenderer run in
 * process. Other cases cover the BMP header layout, halving under the memory estimate and the
 * pixel budget, cancellation, input that yields nothing, page sizes under rotation, fitting into a
 * box, deletion during a render, and worker buffers reused after a client lets go of a picture.
 */
#include "document/engine/pagerenderer.h"
#include "document/service/pagerasterizer.h"
#include "document/service/renderpool.h"
#include "testpdf.h"

#include <QImage>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// Reads a little-endian 32-bit field of a BMP header; the caller makes sure that offset plus 4
// bytes lies inside the data.
quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Collects what a rasterizer reported. The defaults, ready false and outcome Pending, are what a
// caller sees when pageReady never came.
struct Rendering
{
    bool ready = false;
    QByteArray bmp;
    QImage picture;
    double reduction = 0;
    RenderOutcome outcome = RenderOutcome::Pending;
};

// Renders through the object, as the page-image reply does: in a rendering worker of `pool`.
Rendering renderInWorker(RenderPool &pool, const QByteArray &pdf, double dpi, bool mono,
                         PageRasterizer::Options options = PageRasterizer::Options())
{
    Rendering rendering;
    options.pool = &pool;
    PageRasterizer rasterizer(pdf, dpi, mono, options);
    QSignalSpy ready(&rasterizer, &PageRasterizer::pageReady);
    // On a timeout with no signal, the empty Rendering is returned, so callers fail on ready
    // instead of reading a rasterizer that has not finished.
    if (!ready.wait(60000) && ready.isEmpty())
        return rendering;
    rendering.ready = true;
    rendering.bmp = rasterizer.image();
    rendering.picture = rasterizer.picture();
    rendering.reduction = rasterizer.reductionFactor();
    rendering.outcome = rasterizer.outcome();
    return rendering;
}

} // namespace

class TestPageRasterizer : public QObject
{
    Q_OBJECT

private slots:
    void bmpFile_data();
    void bmpFile();
    void sameAsInProcess_data();
    void sameAsInProcess();
    void halvesTooLargeResolutions_data();
    void halvesTooLargeResolutions();
    void pixelBudget_data();
    void pixelBudget();
    void cancelledBeforeTheFirstBand();
    void nothingToRender_data();
    void nothingToRender();
    void pageSize_data();
    void pageSize();
    void fittedIntoABox();
    void deletedWhileRendering();
    void heldPicturesKeepTheirPixels();

private:
    // One pool serves every test function, so its workers and the buffers they reuse carry over
    // from one test to the next.
    RenderPool m_pool;
};

void TestPageRasterizer::bmpFile_data()
{
    QTest::addColumn<bool>("mono");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("offset");
    // 54 is the 14-byte file header plus the 40-byte info header; mono adds a two-entry palette of
    // 4 bytes each, giving 62.
    QTest::newRow("colour") << false << 24 << 54;
    QTest::newRow("mono") << true << 1 << 62;
}

void TestPageRasterizer::bmpFile()
{
    QFETCH(bool, mono);
    QFETCH(int, bitCount);
    QFETCH(int, offset);

    const Rendering rendering =
        renderInWorker(m_pool, readFixture(QStringLiteral("portrait.pdf")), 150, mono);
    QVERIFY(rendering.ready);
    QCOMPARE(rendering.outcome, RenderOutcome::Rendered);
    QCOMPARE(rendering.reduction, 1.0);
    const QByteArray &bmp = rendering.bmp;
    QVERIFY(bmp.size() > offset);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    // Offset 2 holds the file size, 10 the start of the pixel data and 14 the info header size;
    // offset 28 holds the bits per pixel.
    QCOMPARE(le32(bmp, 2), quint32(bmp.size()));
    QCOMPARE(le32(bmp, 6), 0u); // reserved
    QCOMPARE(le32(bmp, 10), quint32(offset));
    QCOMPARE(le32(bmp, 14), 40u);
    QCOMPARE(int(le16(bmp, 28)), bitCount);
    // The image size field must equal everything that follows the headers and the palette.
    QCOMPARE(le32(bmp, 34), quint32(bmp.size() - offset)); // biSizeImage
    if (mono)
        QCOMPARE(bmp.mid(54, 8), QByteArray("\0\0\0\0\xff\xff\xff\0", 8)); // black, then white

    const QImage image = QImage::fromData(bmp, "BMP");
    // 595 x 842 pt at 150 dpi is 1239.6 x 1754.2 pixels, rounded up to 1240 x 1755.
    QCOMPARE(image.size(), QSize(1240, 1755));
    // The label "Page 1" sits near the top left: dark pixels there, none at the bottom.
    auto darkPixels = [&image](int top) {
        // Counts pixels darker than mid grey in a 300 x 150 window whose first row is top.
        int dark = 0;
        for (int y = top; y < top + 150; ++y)
            for (int x = 100; x < 400; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    QVERIFY(darkPixels(100) > 100);
    QCOMPARE(darkPixels(1500), 0);
    // The picture a viewer shows is the same page.
    QCOMPARE(rendering.picture.convertToFormat(QImage::Format_RGB32),
             image.convertToFormat(QImage::Format_RGB32));
}

void TestPageRasterizer::sameAsInProcess_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<qint64>("maxPixels");
    const qint64 budget = PageRasterizer::MaxPixels;
    QTest::newRow("text, 150 dpi") << readFixture(QStringLiteral("portrait.pdf")) << 150.0 << false << budget;
    QTest::newRow("text, 150 dpi, 1-bit")
        << readFixture(QStringLiteral("portrait.pdf")) << 150.0 << true << budget;
    QTest::newRow("thumbnail") << readFixture(QStringLiteral("portrait.pdf")) << 28.8 << false << budget;
    QTest::newRow("landscape") << readFixture(QStringLiteral("landscape.pdf")) << 96.0 << false << budget;
    QTest::newRow("rotate 90") << readFixture(QStringLiteral("answers/rotated-page-2.pdf")) << 72.0 << false
                               << budget;
    QTest::newRow("picture") << readFixture(QStringLiteral("image.pdf")) << 100.0 << false << budget;
    QTest::newRow("picture, 1-bit below 72 dpi")
        << readFixture(QStringLiteral("image.pdf")) << 50.0 << true << budget;
    QTest::newRow("vector") << readFixture(QStringLiteral("vector.pdf")) << 120.0 << false << budget;
    // Over 4 megapixels: rendered in bands.
    QTest::newRow("banded") << readFixture(QStringLiteral("vector.pdf")) << 300.0 << false << budget;
    // At 150 dpi this page is 1240 x 1755, about 2.18 million pixels, well over 500,000, so both
    // paths must choose the same reduction.
    QTest::newRow("halved for the pixel budget")
        << readFixture(QStringLiteral("portrait.pdf")) << 150.0 << false << qint64(500000);
}

void TestPageRasterizer::sameAsInProcess()
{
    QFETCH(QByteArray, pdf);
    QFETCH(double, dpi);
    QFETCH(bool, mono);
    QFETCH(qint64, maxPixels);

    PageRasterizer::Options options;
    options.maxPixels = maxPixels;
    const Rendering worker = renderInWorker(m_pool, pdf, dpi, mono, options);
    QVERIFY(worker.ready);
    double reduction = 0;
    // The worker's bytes must match the in-process renderer exactly, including the reduction
    // factor it chose.
    const QByteArray inProcess = PageRenderer::renderBmp(pdf, dpi, mono, maxPixels, &reduction);
    QVERIFY(!inProcess.isEmpty());
    QCOMPARE(worker.reduction, reduction);
    QCOMPARE(worker.bmp.size(), inProcess.size());
    QVERIFY(worker.bmp == inProcess);
}

void TestPageRasterizer::halvesTooLargeResolutions_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("factor");
    // A 10 x 10 pt page: 8 bytes per pixel reach 3 GiB from about 144,500 dpi on.
    QTest::newRow("once") << 150000.0 << 2.0;
    QTest::newRow("twice") << 300000.0 << 4.0;
}

void TestPageRasterizer::halvesTooLargeResolutions()
{
    QFETCH(double, dpi);
    QFETCH(double, factor);

    // The estimate must reach MaxEstimate at the given dpi and fall below it once dpi is divided
    // by factor, which fixes the factor the render must report.
    QVERIFY(PageRenderer::memoryEstimate(10, 10, dpi) >= PageRenderer::MaxEstimate);
    QVERIFY(PageRenderer::memoryEstimate(10, 10, dpi / factor) < PageRenderer::MaxEstimate);
    // In process and without a pixel budget, which would halve these first.
    PageRenderer::Limits limits;
    // A budget of 1e15 pixels keeps the pixel limit out of the way, so only the memory estimate
    // does any halving.
    limits.maxPixels = qint64(1e15);
    const PageRenderer::Result result =
        PageRenderer::render(makeTestPdf({{10, 10, 0, ""}}), dpi, true, limits);
    QCOMPARE(result.reductionFactor, factor);
    // For 150000 dpi and factor 2 this is ceil(10 x 150000 / 2 / 72) = ceil(10416.7) = 10417; one
    // pixel either way is accepted.
    const int expected = qCeil(10 * dpi / factor / 72);
    QVERIFY(qAbs(result.header.width - expected) <= 1);
}

void TestPageRasterizer::pixelBudget_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<double>("factor");
    const QByteArray square = makeTestPdf({{10, 10, 0, ""}});
    // 10 x 10 pt at 1000 dpi is 138.9 pixels square: 19,290 pixels.
    QTest::newRow("within") << square << 1000.0 << qint64(20000) << 1.0;
    // Halved once, the page is 69.4 pixels square, about 4,820 pixels, under 10,000.
    QTest::newRow("halved once") << square << 1000.0 << qint64(10000) << 2.0;
    // At 2000 dpi the page is 277.8 pixels square, about 77,160 pixels. Halved once it is still
    // 19,290, so a second halving is needed.
    QTest::newRow("halved twice") << square << 2000.0 << qint64(10000) << 4.0;
    QTest::newRow("finite but absurd") << square << 1e300 << qint64(10000) << std::ldexp(1.0, 988);
    // 200000 pt, far beyond PDF's own limit: 80000 pixels square at 28.8 dpi.
    QTest::newRow("200000 pt page") << readFixture(QStringLiteral("hostile/huge.pdf")) << 28.8
                                    << PageRasterizer::MaxPixels << 8.0;
}

void TestPageRasterizer::pixelBudget()
{
    QFETCH(QByteArray, pdf);
    QFETCH(double, dpi);
    QFETCH(qint64, maxPixels);
    QFETCH(double, factor);

    PageRasterizer::Options options;
    options.maxPixels = maxPixels;
    const Rendering rendering = renderInWorker(m_pool, pdf, dpi, true, options);
    QVERIFY(rendering.ready);
    QCOMPARE(rendering.reduction, factor);
    QVERIFY(rendering.bmp.startsWith("BM"));
    // Width at offset 18 and height at offset 22 are multiplied in 64 bits, and the product must
    // stay within the budget.
    QVERIFY(qint64(le32(rendering.bmp, 18)) * qint64(le32(rendering.bmp, 22)) <= maxPixels);
}

void TestPageRasterizer::cancelledBeforeTheFirstBand()
{
    int asked = 0;
    const PageRenderer::Result result = PageRenderer::render(readFixture(QStringLiteral("portrait.pdf")), 150,
                                                             false, PageRenderer::Limits(), [&asked] {
                                                                 // The callback answers true every time it is asked,
                                                                 // which cancels the render before any band is drawn.
                                                                 ++asked;
                                                                 return true;
                                                             });
    // A cancelled render yields a null result; asked above zero shows that the callback was
    // actually consulted.
    QVERIFY(result.isNull());
    QVERIFY(asked > 0);
}

void TestPageRasterizer::nothingToRender_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<double>("dpi");
    // Resolutions of 1 dpi or below, non-finite values, and input that is not a PDF all lead to no
    // image.
    QTest::newRow("1 dpi") << readFixture(QStringLiteral("portrait.pdf")) << 1.0;
    QTest::newRow("below 1 dpi") << readFixture(QStringLiteral("portrait.pdf")) << 0.5;
    QTest::newRow("negative dpi") << readFixture(QStringLiteral("portrait.pdf")) << -150.0;
    QTest::newRow("zero dpi") << readFixture(QStringLiteral("portrait.pdf")) << 0.0;
    QTest::newRow("infinite dpi") << readFixture(QStringLiteral("portrait.pdf")) << qInf();
    QTest::newRow("NaN dpi") << readFixture(QStringLiteral("portrait.pdf")) << qQNaN();
    QTest::newRow("not a PDF") << QByteArray("<html>Forbidden</html>") << 150.0;
    QTest::newRow("empty") << QByteArray() << 150.0;
}

void TestPageRasterizer::nothingToRender()
{
    QFETCH(QByteArray, pdf);
    QFETCH(double, dpi);
    const Rendering rendering = renderInWorker(m_pool, pdf, dpi, false);
    // pageReady is still emitted for these cases, with NothingRendered in place of Pending and
    // with no bytes and no picture.
    QVERIFY(rendering.ready);
    QCOMPARE(rendering.outcome, RenderOutcome::NothingRendered);
    QVERIFY(rendering.bmp.isEmpty());
    QVERIFY(rendering.picture.isNull());
}

void TestPageRasterizer::pageSize_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("A4") << readFixture(QStringLiteral("portrait.pdf")) << QSizeF(595, 842);
    QTest::newRow("landscape") << readFixture(QStringLiteral("landscape.pdf")) << QSizeF(842, 595);
    // A quarter turn swaps the 200 x 100 pt size, while half a turn keeps it.
    QTest::newRow("rotate 90") << makeTestPdf({{200, 100, 90, ""}}) << QSizeF(100, 200);
    QTest::newRow("rotate 180") << makeTestPdf({{200, 100, 180, ""}}) << QSizeF(200, 100);
    QTest::newRow("rotate 270") << makeTestPdf({{200, 100, 270, ""}}) << QSizeF(100, 200);
    // A document that cannot be read reports -1 x -1.
    QTest::newRow("unreadable") << QByteArray("garbage") << QSizeF(-1, -1);
}

void TestPageRasterizer::pageSize()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QSizeF, size);
    QCOMPARE(PageRenderer::pageSize(pdf), size);
}

void TestPageRasterizer::fittedIntoABox()
{
    // A landscape page turns the box: 3508 x 2480 pixels for 842 x 595 pt is 300 dpi.
    PageRasterizer::Options options;
    options.pool = &m_pool;
    options.fitWidth = 2480;
    options.fitHeight = 3508;
    // A dpi of -1 leaves the resolution to the fit box.
    PageRasterizer rasterizer(readFixture(QStringLiteral("landscape.pdf")), -1, true, options);
    QSignalSpy ready(&rasterizer, &PageRasterizer::pageReady);
    QVERIFY(ready.wait(60000));
    // turned() reports the swapped box, so the picture comes out 3508 wide and 2480 high. 3508 /
    // 842 x 72 is 299.97 dpi and 2480 / 595 x 72 is 300.1, so the dpi lands within half a unit of
    // 300.
    QVERIFY(rasterizer.turned());
    QVERIFY(qAbs(rasterizer.dpi() - 300) < 0.5);
    QVERIFY(qAbs(rasterizer.picture().width() - 3508) <= 1);
    QVERIFY(qAbs(rasterizer.picture().height() - 2480) <= 1);
}

void TestPageRasterizer::deletedWhileRendering()
{
    RenderPool *pool = &m_pool;
    QSignalSpy started(pool, &RenderPool::renderingStarted);
    PageRasterizer::Options options;
    options.pool = pool;
    auto *rasterizer = new PageRasterizer(readFixture(QStringLiteral("vector.pdf")), 600, false, options);
    QSignalSpy ready(rasterizer, &PageRasterizer::pageReady);
    // Deleting only after renderingStarted makes sure the rasterizer goes away while a worker is
    // busy with it.
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 30000);
    delete rasterizer;
    // The worker stops at its next band and takes the next job; nothing is reported.
    QTRY_COMPARE_WITH_TIMEOUT(pool->busyWorkers(), 0, 30000);
    QCOMPARE(ready.count(), 0);
}

// Workers render into buffers they use again once the client lets go of a picture: a picture still
// held must never be overwritten by a later page, and a page rendered into a used buffer must show
// nothing of the page before it.
void TestPageRasterizer::heldPicturesKeepTheirPixels()
{
    const QByteArray portrait = readFixture(QStringLiteral("portrait.pdf"));
    const Rendering held = renderInWorker(m_pool, portrait, 150, false);
    QVERIFY(held.ready);
    // copy() takes the pixels before any later render could reuse the buffer behind held.picture.
    const QImage heldPixels = held.picture.copy();

    // The list mixes sizes, colour and 1-bit output, so later pages land in buffers left behind by
    // pages of a different shape.
    const struct
    {
        const char *fixture;
        double dpi;
        bool mono;
    } pages[] = {{"vector.pdf", 150, false},  {"image.pdf", 150, false}, {"portrait.pdf", 150, true},
                 {"vector.pdf", 140, false},  {"image.pdf", 150, false}, {"vector.pdf", 150, false},
                 {"portrait.pdf", 96, false}, {"image.pdf", 150, false}};
    for (const auto &page : pages) {
        const QByteArray pdf = readFixture(QString::fromLatin1(page.fixture));
        const Rendering rendering = renderInWorker(m_pool, pdf, page.dpi, page.mono);
        QVERIFY2(rendering.ready, page.fixture);
        double reduction = 0;
        // Each page must equal its in-process rendering, so nothing of an earlier page may show
        // through.
        QVERIFY2(rendering.bmp ==
                     PageRenderer::renderBmp(pdf, page.dpi, page.mono, PageRasterizer::MaxPixels, &reduction),
                 page.fixture);
    }
    // held.picture is still held at this point, so none of the eight later renders may have
    // touched its pixels.
    QVERIFY(held.picture == heldPixels);
}

QTEST_GUILESS_MAIN(TestPageRasterizer)
#include "tst_pagerasterizer.moc"
