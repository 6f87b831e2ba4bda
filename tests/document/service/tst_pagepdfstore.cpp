// The store of page PDFs on its own: which pages it keeps, for how long, and what a memory pass
// takes from it.
#include "document/service/memorymanager.h"
#include "document/service/pagepdfstore.h"

#include <QSignalSpy>
#include <QtTest>

class TestPagePdfStore : public QObject
{
    Q_OBJECT

private slots:
    void keepsPagesOfOpenDocumentsOnly_data();
    void keepsPagesOfOpenDocumentsOnly();
    void leastRecentlyUsedMakesRoom();
    void lastViewerToCloseDropsThePages();
    void memoryPassFreesTheStoreFirst();
    void fetchUnderWayIsAnnounced();
};

namespace {

const QUrl Document(QStringLiteral("https://store.test/documents/a"));

QUrl page(int number, const QUrl &document = Document)
{
    QUrl url = document;
    url.setPath(document.path() + QStringLiteral("/page/%1/display").arg(number));
    return url;
}

} // namespace

void TestPagePdfStore::keepsPagesOfOpenDocumentsOnly_data()
{
    QTest::addColumn<QUrl>("opened");
    QTest::addColumn<QUrl>("pdfUrl");
    QTest::addColumn<bool>("kept");

    QTest::newRow("page of the document") << Document << page(1) << true;
    QTest::newRow("default port written out")
        << QUrl(QStringLiteral("https://store.test:443/documents/a/")) << page(1) << true;
    QTest::newRow("another document with the same start")
        << Document << page(1, QUrl(QStringLiteral("https://store.test/documents/ab"))) << false;
    QTest::newRow("another host") << Document
                                  << page(1, QUrl(QStringLiteral("https://other.test/documents/a"))) << false;
    QTest::newRow("document query differs")
        << QUrl(QStringLiteral("https://store.test/documents/a?k=1")) << page(1) << false;
    QTest::newRow("not a page") << Document << QUrl(QStringLiteral("https://store.test/documents/a/file"))
                                << false;
}

void TestPagePdfStore::keepsPagesOfOpenDocumentsOnly()
{
    QFETCH(QUrl, opened);
    QFETCH(QUrl, pdfUrl);
    QFETCH(bool, kept);

    PagePdfStore store;
    store.insert(pdfUrl, "%PDF-1");
    QCOMPARE(store.count(), 0);
    store.openDocument(opened);
    store.insert(pdfUrl, "%PDF-1");
    QCOMPARE(store.contains(pdfUrl), kept);
    QCOMPARE(store.find(pdfUrl), kept ? QByteArray("%PDF-1") : QByteArray());
}

void TestPagePdfStore::leastRecentlyUsedMakesRoom()
{
    PagePdfStore store(300);
    store.openDocument(Document);
    for (int number = 1; number <= 3; ++number)
        store.insert(page(number), QByteArray(100, 'x'));
    QCOMPARE(store.bytes(), 300);
    // Page 1 was used last, so page 2 goes first.
    QVERIFY(!store.find(page(1)).isEmpty());
    store.insert(page(4), QByteArray(100, 'x'));
    QVERIFY(store.contains(page(1)));
    QVERIFY(!store.contains(page(2)));
    QVERIFY(store.contains(page(3)));
    QVERIFY(store.contains(page(4)));
    // A page larger than the whole budget is not kept and costs nothing.
    store.insert(page(5), QByteArray(301, 'x'));
    QCOMPARE(store.count(), 3);
    // Stored again: replaced, not counted twice.
    store.insert(page(4), QByteArray(50, 'y'));
    QCOMPARE(store.bytes(), 250);
    store.setBudget(120);
    QVERIFY(store.bytes() <= 120);
}

void TestPagePdfStore::lastViewerToCloseDropsThePages()
{
    const QUrl other(QStringLiteral("https://store.test/documents/b"));
    PagePdfStore store;
    store.openDocument(Document);
    store.openDocument(Document);
    store.openDocument(other);
    store.insert(page(1), "%PDF-a");
    store.insert(page(1, other), "%PDF-b");
    store.closeDocument(Document);
    QVERIFY(store.contains(page(1)));
    store.closeDocument(Document);
    QVERIFY(!store.contains(page(1)));
    QVERIFY(!store.isDocumentOpen(Document));
    QVERIFY(store.contains(page(1, other)));
    QCOMPARE(store.bytes(), 6);
}

void TestPagePdfStore::memoryPassFreesTheStoreFirst()
{
    MemoryManager manager;
    PagePdfStore store;
    manager.registerUser(&store);
    store.openDocument(Document);
    for (int number = 1; number <= 4; ++number)
        store.insert(page(number), QByteArray(1000, 'x'));
    QCOMPARE(store.priority(), 0);
    // Asked for some bytes, the least recently used pages go until they are freed.
    QCOMPARE(store.freeMemory(1500), 2000u);
    QVERIFY(store.contains(page(4)));
    QVERIFY(!store.contains(page(2)));
    manager.requestResources(MemoryManager::FreeEverything);
    QCOMPARE(store.count(), 0);
    QCOMPARE(store.bytes(), 0);
}

void TestPagePdfStore::fetchUnderWayIsAnnounced()
{
    PagePdfStore store;
    QSignalSpy fetched(&store, &PagePdfStore::pageFetched);
    // Pages of documents nobody shows are not tracked.
    store.fetchStarted(page(1));
    QVERIFY(!store.isFetching(page(1)));
    store.openDocument(Document);
    store.fetchStarted(page(1));
    QVERIFY(store.isFetching(page(1)));
    store.fetchEnded(page(1), "%PDF-1");
    QVERIFY(!store.isFetching(page(1)));
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.last().value(0).toString(), PagePdfStore::pageKey(page(1)));
    QCOMPARE(fetched.last().value(1).toBool(), true);
    // A failed download lets the waiters fetch for themselves.
    store.fetchStarted(page(2));
    store.fetchEnded(page(2), QByteArray());
    QCOMPARE(fetched.last().value(1).toBool(), false);
}

QTEST_MAIN(TestPagePdfStore)
#include "tst_pagepdfstore.moc"
