// The store of page PDFs on its own: which pages it keeps, for how long, and what a memory pass
// takes from it.
#include "document/service/memorymanager.h"
#include "document/service/pagepdfstore.h"

#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>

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
    void pageIsSealedOnceAndLivesWithItsLastHolder();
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
    const std::shared_ptr<const SealedPdf> found = store.find(pdfUrl);
    QCOMPARE(found ? found->bytes() : QByteArray(), kept ? QByteArray("%PDF-1") : QByteArray());
}

void TestPagePdfStore::leastRecentlyUsedMakesRoom()
{
    PagePdfStore store(300);
    store.openDocument(Document);
    for (int number = 1; number <= 3; ++number)
        store.insert(page(number), QByteArray(100, 'x'));
    QCOMPARE(store.bytes(), 300);
    // Page 1 was used last, so page 2 goes first.
    QVERIFY(store.find(page(1)));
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

    // Many small pages: each holds a descriptor, so the count is bounded too, oldest out first.
    PagePdfStore many;
    many.openDocument(Document);
    for (int number = 1; number <= PagePdfStore::MaxPages + 10; ++number)
        many.insert(page(number), "%PDF-1");
    QCOMPARE(many.count(), PagePdfStore::MaxPages);
    QVERIFY(!many.contains(page(10)));
    QVERIFY(many.contains(page(11)));
    QVERIFY(many.contains(page(PagePdfStore::MaxPages + 10)));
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

void TestPagePdfStore::pageIsSealedOnceAndLivesWithItsLastHolder()
{
    PagePdfStore store;
    store.openDocument(Document);
    store.fetchEnded(page(1), "%PDF-1 page one");
    // Every rendering of the page gets the same memfd, sealed against any change.
    std::shared_ptr<const SealedPdf> first = store.find(page(1));
    QVERIFY(first);
    QCOMPARE(store.find(page(1)), first);
    const int seals = ::fcntl(first->fd(), F_GET_SEALS);
    const int wanted = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    QCOMPARE(seals & wanted, wanted);
    QCOMPARE(first->size(), qint64(15));
    QCOMPARE(first->bytes(), QByteArray("%PDF-1 page one"));

    // Dropped from the store (its document closed), the page stays for the rendering that holds it
    // and goes with it.
    std::weak_ptr<const SealedPdf> watch = first;
    std::shared_ptr<const SealedPdf> rendering = store.find(page(1));
    store.closeDocument(Document);
    QCOMPARE(store.bytes(), 0);
    QVERIFY(!store.find(page(1)));
    QCOMPARE(rendering->bytes(), QByteArray("%PDF-1 page one"));
    const int fd = rendering->fd();
    rendering.reset();
    QVERIFY(!watch.expired());
    first.reset();
    QVERIFY(watch.expired());
    QCOMPARE(::fcntl(fd, F_GETFD), -1);
}

QTEST_MAIN(TestPagePdfStore)
#include "tst_pagepdfstore.moc"
