#include "document/service/pagerasterizer.h"
#include "document/service/renderpool.h"
#include "testpdf.h"

#include <QImage>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Renders through the object on pool, as the page-image reply does, and returns the BMP.
QByteArray renderAsync(RenderPool &pool, const QByteArray &pdf, double dpi, bool mono,
                       double *reduction = nullptr, int timeout = 30000)
{
    PageRasterizer::Options options;
    options.pool = &pool;
    PageRasterizer rasterizer(pdf, dpi, mono, options);
    QSignalSpy ready(&rasterizer, &PageRasterizer::pageReady);
    if (!ready.wait(timeout) && ready.isEmpty())
        return QByteArray("timeout");
    if (reduction)
        *reduction = rasterizer.reductionFactor();
    return ready.first().first().toByteArray();
}

} // namespace

class TestPageRasterizer : public QObject
{
    Q_OBJECT

private slots:
    void bmpFile_data();
    void bmpFile();
    void halvesTooLargeResolutions_data();
    void halvesTooLargeResolutions();
    void pixelBudget_data();
    void pixelBudget();
    void cancelledBeforeTheFirstBand();
    void nothingToRender_data();
    void nothingToRender();
    void pageSize_data();
    void pageSize();
    void deletedWhileRendering();

private:
    RenderPool m_pool;
};

void TestPageRasterizer::bmpFile_data()
{
    QTest::addColumn<bool>("mono");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("offset");
    QTest::newRow("colour") << false << 24 << 54;
    QTest::newRow("mono") << true << 1 << 62;
}

void TestPageRasterizer::bmpFile()
{
    QFETCH(bool, mono);
    QFETCH(int, bitCount);
    QFETCH(int, offset);

    double reduction = 0;
    const QByteArray bmp =
        renderAsync(m_pool, readFixture(QStringLiteral("portrait.pdf")), 150, mono, &reduction);
    QCOMPARE(reduction, 1.0);
    QVERIFY(bmp.size() > offset);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    QCOMPARE(le32(bmp, 2), quint32(bmp.size()));
    QCOMPARE(le32(bmp, 6), 0u); // reserved
    QCOMPARE(le32(bmp, 10), quint32(offset));
    QCOMPARE(le32(bmp, 14), 40u);
    QCOMPARE(int(le16(bmp, 28)), bitCount);
    QCOMPARE(le32(bmp, 34), quint32(bmp.size() - offset)); // biSizeImage
    if (mono)
        QCOMPARE(bmp.mid(54, 8), QByteArray("\0\0\0\0\xff\xff\xff\0", 8)); // black, then white

    const QImage image = QImage::fromData(bmp, "BMP");
    QCOMPARE(image.size(), QSize(1240, 1755));
    // The label "Page 1" sits near the top left: dark pixels there, none at the bottom.
    auto darkPixels = [&image](int top) {
        int dark = 0;
        for (int y = top; y < top + 150; ++y)
            for (int x = 100; x < 400; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    QVERIFY(darkPixels(100) > 100);
    QCOMPARE(darkPixels(1500), 0);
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

    QVERIFY(PageRasterizer::memoryEstimate(10, 10, dpi) >= PageRasterizer::MaxEstimate);
    QVERIFY(PageRasterizer::memoryEstimate(10, 10, dpi / factor) < PageRasterizer::MaxEstimate);
    // Without a pixel budget, which would halve these first.
    const RasterResult result =
        PageRasterizer::render(makeTestPdf({{10, 10, 0, ""}}), dpi, true, qint64(1e15));
    QCOMPARE(result.reductionFactor, factor);
    const QByteArray &bmp = result.image;
    QVERIFY(bmp.startsWith("BM"));
    const int expected = qCeil(10 * dpi / factor / 72);
    QVERIFY(qAbs(int(le32(bmp, 18)) - expected) <= 1);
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
    QTest::newRow("halved once") << square << 1000.0 << qint64(10000) << 2.0;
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

    double reduction = 0;
    PageRasterizer::Options options;
    options.pool = &m_pool;
    options.maxPixels = maxPixels;
    PageRasterizer rasterizer(pdf, dpi, true, options);
    QSignalSpy ready(&rasterizer, &PageRasterizer::pageReady);
    QVERIFY(ready.wait(30000));
    reduction = rasterizer.reductionFactor();
    const QByteArray bmp = ready.first().first().toByteArray();
    QCOMPARE(reduction, factor);
    QVERIFY(bmp.startsWith("BM"));
    QVERIFY(qint64(le32(bmp, 18)) * qint64(le32(bmp, 22)) <= maxPixels);
}

void TestPageRasterizer::cancelledBeforeTheFirstBand()
{
    const std::atomic<bool> cancelled{true};
    const RasterResult result = PageRasterizer::render(readFixture(QStringLiteral("portrait.pdf")), 150,
                                                       false, PageRasterizer::MaxPixels, &cancelled);
    QVERIFY(result.image.isEmpty());
}

void TestPageRasterizer::nothingToRender_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<double>("dpi");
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
    const QByteArray bmp = renderAsync(m_pool, pdf, dpi, false);
    QVERIFY(bmp.isEmpty());
}

void TestPageRasterizer::pageSize_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("A4") << readFixture(QStringLiteral("portrait.pdf")) << QSizeF(595, 842);
    QTest::newRow("landscape") << readFixture(QStringLiteral("landscape.pdf")) << QSizeF(842, 595);
    QTest::newRow("rotate 90") << makeTestPdf({{200, 100, 90, ""}}) << QSizeF(100, 200);
    QTest::newRow("rotate 180") << makeTestPdf({{200, 100, 180, ""}}) << QSizeF(200, 100);
    QTest::newRow("rotate 270") << makeTestPdf({{200, 100, 270, ""}}) << QSizeF(100, 200);
    QTest::newRow("unreadable") << QByteArray("garbage") << QSizeF(-1, -1);
}

void TestPageRasterizer::pageSize()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QSizeF, size);
    QCOMPARE(PageRasterizer::pageSize(pdf), size);
}

void TestPageRasterizer::deletedWhileRendering()
{
    PageRasterizer::Options options;
    options.pool = &m_pool;
    auto *rasterizer = new PageRasterizer(readFixture(QStringLiteral("portrait.pdf")), 300, false, options);
    QSignalSpy ready(rasterizer, &PageRasterizer::pageReady);
    delete rasterizer;
    // The rendering stops at its next band and frees its thread; nothing is reported.
    QTRY_COMPARE(m_pool.busyThreads(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(ready.count(), 0);
}

QTEST_GUILESS_MAIN(TestPageRasterizer)
#include "tst_pagerasterizer.moc"
