// The page bitmap's two layouts: the engine's bottom-up rows turned into the picture, and the BMP
// file read back from the picture in pieces, as a reply's body is read.
#include "document/renderipc/bmpfile.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

class TestBmpFile : public QObject
{
    Q_OBJECT

private slots:
    void fileReadInPieces_data();
    void fileReadInPieces();
    void outOfRange();
};

void TestBmpFile::fileReadInPieces_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("piece");
    // Odd widths: rows end in padding, which the file has as zeros (24-bit) or as the engine made
    // it (one bit).
    QTest::newRow("24-bit, whole") << 13 << 7 << 24 << 1000000;
    QTest::newRow("24-bit, bytes") << 13 << 7 << 24 << 1;
    QTest::newRow("24-bit, 7 bytes") << 13 << 7 << 24 << 7;
    QTest::newRow("1-bit, 5 bytes") << 45 << 9 << 1 << 5;
    QTest::newRow("1-bit, whole") << 64 << 3 << 1 << 1000000;
}

void TestBmpFile::fileReadInPieces()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bitCount);
    QFETCH(int, piece);

    const BmpFile::Layout layout = BmpFile::Layout::of(width, height, bitCount);
    QVERIFY(layout.isValid());
    QByteArray rows(int(layout.rowsSize()), Qt::Uninitialized);
    QRandomGenerator random(42);
    for (char &byte : rows)
        byte = char(random.bounded(256));
    if (bitCount == 24) {
        // The engine pads its rows with zeros.
        for (int y = 0; y < height; ++y)
            std::fill(rows.begin() + y * layout.rowSize() + width * 3,
                      rows.begin() + (y + 1) * layout.rowSize(), 0);
    }
    QByteArray picture(int(layout.pictureSize()), '\0');
    BmpFile::rowsToPicture(layout, rows.constData(), reinterpret_cast<uchar *>(picture.data()));

    // The picture is the page upright: its top row is the engine's last.
    const QImage image(reinterpret_cast<const uchar *>(picture.constData()), width, height,
                       layout.pictureBytesPerLine(),
                       bitCount == 1 ? QImage::Format_Mono : QImage::Format_RGB32);
    if (bitCount == 24) {
        const auto *last =
            reinterpret_cast<const uchar *>(rows.constData()) + (height - 1) * layout.rowSize();
        QCOMPARE(image.pixel(0, 0), qRgb(last[2], last[1], last[0]));
    }

    QByteArray file;
    char buffer[64];
    const QByteArray expected = layout.fileHeaders() + rows;
    QCOMPARE(layout.fileSize(), qint64(expected.size()));
    while (file.size() < expected.size()) {
        QByteArray chunk(int(qMin<qint64>(piece, layout.fileSize())), '\0');
        const qint64 read = BmpFile::readFile(layout, reinterpret_cast<const uchar *>(picture.constData()),
                                              file.size(), chunk.data(), chunk.size());
        QVERIFY(read > 0);
        file += chunk.left(int(read));
    }
    QCOMPARE(file, expected);
    QCOMPARE(BmpFile::readFile(layout, reinterpret_cast<const uchar *>(picture.constData()), file.size(),
                               buffer, sizeof buffer),
             qint64(0));
    // What any BMP reader makes of the file is the picture.
    QCOMPARE(QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32),
             image.convertToFormat(QImage::Format_RGB32));
}

void TestBmpFile::outOfRange()
{
    QVERIFY(!BmpFile::Layout::of(0, 10, 24).isValid());
    QVERIFY(!BmpFile::Layout::of(10, 10, 8).isValid());
    // More than a BMP's 32-bit sizes can say.
    QVERIFY(!BmpFile::Layout::of(40000, 40000, 24).isValid());
    QVERIFY(BmpFile::Layout::of(10000, 10000, 24).isValid());
}

QTEST_GUILESS_MAIN(TestBmpFile)
#include "tst_bmpfile.moc"
