/*
 * Exercises Catalogue::load against catalogue.json files written into temporary folders, a plain
 * folder of files, and the sample store data. A failing load must return false with a message
 * naming the cause. A folder without a catalogue yields a document for each PDF-named file, keyed
 * by base name and with every permission granted. Customer hashes and page grants are checked
 * against the samples.
 */
#include "catalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void rejectsBadEntries_data();
    void rejectsBadEntries();
    void folderWithoutCatalogue();
    void customerHashes();

private:
    // Returns true only if the file opened and every byte was written.
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};

void TestCatalogue::rejectsBadEntries_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    QTest::newRow("file outside the root")
        << QByteArray(R"({"documents":[{"id":"a","file":"../outside.pdf"}]})") << "outside the root";
    QTest::newRow("absolute file") << QByteArray(R"({"documents":[{"id":"a","file":"/etc/hostname"}]})")
                                   << "outside the root";
    QTest::newRow("missing file") << QByteArray(R"({"documents":[{"id":"a","file":"none.pdf"}]})")
                                  << "missing";
    QTest::newRow("id with a slash") << QByteArray(R"({"documents":[{"id":"a/b","file":"doc.pdf"}]})")
                                     << "invalid or repeated document id";
    QTest::newRow("repeated id")
        << QByteArray(R"({"documents":[{"id":"a","file":"doc.pdf"},{"id":"a","file":"doc.pdf"}]})")
        << "invalid or repeated document id";
    QTest::newRow("order of an unknown document")
        << QByteArray(
               R"({"documents":[{"id":"a","file":"doc.pdf"}],"orders":[{"number":"1","documents":[{"id":"b","pages":[1]}]}]})")
        << "unknown document";
    QTest::newRow("not JSON") << QByteArray("{documents:") << "not a JSON object";
    QTest::newRow("no documents") << QByteArray(R"({"documents":[]})") << "lists no documents";
}

void TestCatalogue::rejectsBadEntries()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    // The root is a subfolder, so "../outside.pdf" names a real file. The error must still be
    // "outside the root" rather than "missing".
    QTemporaryDir outer;
    const QString root = outer.filePath("root");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(write(outer.filePath("outside.pdf"), "%PDF-1.4"));
    // doc.pdf exists so that rows expecting other errors do not fail on a missing file instead.
    QVERIFY(write(root + "/doc.pdf", "%PDF-1.4"));
    QVERIFY(write(root + "/catalogue.json", json));
    Catalogue catalogue;
    QString message;
    QVERIFY(!catalogue.load(root, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
}

void TestCatalogue::folderWithoutCatalogue()
{
    QTemporaryDir root;
    for (const char *name : {"good-one.pdf", "with space.pdf", "notes.txt", "b_2.PDF"})
        QVERIFY(write(root.filePath(name), "%PDF-1.4"));
    Catalogue catalogue;
    QString error;
    QVERIFY2(catalogue.load(root.path(), &error), qPrintable(error));
    QStringList ids;
    for (const CatalogueDocument &document : catalogue.documents()) {
        ids << document.id;
        QVERIFY(document.printAllowed && document.copyAllowed && document.orderAllowed);
    }
    // The upper-case ".PDF" file is accepted, while notes.txt and the name with a space give no
    // document. Ids drop the extension.
    QCOMPARE(ids, (QStringList{"b_2", "good-one"}));

    QTemporaryDir empty;
    // An empty folder lists no documents, so load fails.
    QVERIFY(!catalogue.load(empty.path(), &error));
}

void TestCatalogue::customerHashes()
{
    Catalogue catalogue;
    QString error;
    QVERIFY2(catalogue.load(QStringLiteral(FOLVANE_SOURCE_DIR "/store/samples"), &error), qPrintable(error));
    QVERIFY(catalogue.isKnownCustomerHash("hash-1001"));
    // An empty hash is never a known customer.
    QVERIFY(!catalogue.isKnownCustomerHash(""));
    QVERIFY(!catalogue.isKnownCustomerHash("hash-9999"));
    QCOMPARE(catalogue.pagesGrantedBy("hash-1001", "portrait"), (QList<int>{1, 2}));
    // A known customer granted no pages of a document gets an empty list rather than a failure.
    QCOMPARE(catalogue.pagesGrantedBy("hash-1001", "mixed"), QList<int>{});
}

QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
