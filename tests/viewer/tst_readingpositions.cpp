// The pages last read, on their own: the most recent documents kept up to the limit, the file
// written for the user alone and read back, and a damaged file read as no positions.
#include "viewer/readingpositions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestReadingPositions : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheLastDocuments();
    void damagedFile_data();
    void damagedFile();
};

namespace {

QUrl document(int n)
{
    return QUrl(QStringLiteral("https://localhost/documents/d%1").arg(n));
}

} // namespace

void TestReadingPositions::keepsTheLastDocuments()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings/positions.json"));
    {
        ReadingPositions positions(path);
        for (int n = 0; n < ReadingPositions::MaxDocuments; ++n)
            positions.remember(document(n), n + 1);
        // Reading the first again makes it the most recent: the second is now the oldest.
        positions.remember(document(0), 42);
        positions.remember(document(1000), 7);
        QCOMPARE(positions.count(), ReadingPositions::MaxDocuments);
        QCOMPARE(positions.page(document(0)), 42);
        QCOMPARE(positions.page(document(1)), 0);
        QCOMPARE(positions.page(document(2)), 3);
        // Nothing for a page that is not one.
        positions.remember(document(3), 0);
        QCOMPARE(positions.page(document(3)), 4);
        QCOMPARE(positions.page(QUrl(QStringLiteral("https://localhost/documents/other"))), 0);
    }
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    ReadingPositions reread(path);
    QCOMPARE(reread.count(), ReadingPositions::MaxDocuments);
    QCOMPARE(reread.page(document(0)), 42);
    QCOMPARE(reread.page(document(1000)), 7);
    QCOMPARE(reread.page(document(1)), 0);
    QCOMPARE(reread.page(document(199)), 200);
}

void TestReadingPositions::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"documents\": [");
    QTest::newRow("not a list") << QByteArray("{\"documents\": 5}");
    QTest::newRow("wrong types") << QByteArray(
        "{\"documents\": [{\"url\": 5, \"page\": 3}, {\"url\": \"https://localhost/documents/d1\", \"page\": "
        "\"x\"},"
        " {\"url\": \"https://localhost/documents/d2\", \"page\": -3}, 7]}");
    QTest::newRow("too large") << QByteArray(2 * 1024 * 1024, ' ');
}

void TestReadingPositions::damagedFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("positions.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ReadingPositions positions(path);
    QCOMPARE(positions.count(), 0);
    QCOMPARE(positions.page(document(1)), 0);
    // The next write replaces the damaged file with a good one.
    positions.remember(document(1), 9);
    QVERIFY(positions.save());
    QCOMPARE(ReadingPositions(path).page(document(1)), 9);
}

QTEST_MAIN(TestReadingPositions)
#include "tst_readingpositions.moc"
