#include "document/service/pagerasterizer.h"
#include "testpdf.h"

#include <QImage>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <QtTest>

namespace {

quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Renders through the object, as the page-image reply does, and returns the BMP.
QByteArray renderAsync(const QByteArray &pdf, double dpi, bool mono, double *reduction = nullptr,
                       int timeout = 30000)
{
    PageRasterizer rasterizer(pdf, dpi, mono);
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
    void nothingToRender_data();
    void nothingToRender();
    void pageSize_data();
    void pageSize();
    void deletedWhileRendering();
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
    const QByteArray bmp = renderAsync(readFixture(QStringLiteral("portrait.pdf")), 150, mono, &reduction);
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
    double reduction = 0;
    const QByteArray bmp = renderAsync(makeTestPdf({{10, 10, 0, ""}}), dpi, true, &reduction, 120000);
    QCOMPARE(reduction, factor);
    QVERIFY(bmp.startsWith("BM"));
    const int expected = qCeil(10 * dpi / factor / 72);
    QVERIFY(qAbs(int(le32(bmp, 18)) - expected) <= 1);
}

void TestPageRasterizer::nothingToRender_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<double>("dpi");
    QTest::newRow("1 dpi") << readFixture(QStringLiteral("portrait.pdf")) << 1.0;
    QTest::newRow("below 1 dpi") << readFixture(QStringLiteral("portrait.pdf")) << 0.5;
    QTest::newRow("negative dpi") << readFixture(QStringLiteral("portrait.pdf")) << -150.0;
    QTest::newRow("not a PDF") << QByteArray("<html>Forbidden</html>") << 150.0;
    QTest::newRow("empty") << QByteArray() << 150.0;
}

void TestPageRasterizer::nothingToRender()
{
    QFETCH(QByteArray, pdf);
    QFETCH(double, dpi);
    const QByteArray bmp = renderAsync(pdf, dpi, false);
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
    auto *rasterizer = new PageRasterizer(readFixture(QStringLiteral("portrait.pdf")), 300, false);
    QSignalSpy ready(rasterizer, &PageRasterizer::pageReady);
    delete rasterizer;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(ready.count(), 0);
}

QTEST_GUILESS_MAIN(TestPageRasterizer)
#include "tst_pagerasterizer.moc"
