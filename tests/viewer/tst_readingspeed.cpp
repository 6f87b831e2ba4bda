// Reading page after page against the store emulator: each page is downloaded once, the next page
// is ready before the reader asks for it, and the store hears of a page only when it was shown. The
// emulator's request journal is the witness.
#include "documentwidgetfixture.h"

#include "app/folvanesettings.h"
#include "document/service/folvpagereply.h"
#include "document/service/memorymanager.h"
#include "document/service/pagepdfstore.h"
#include "network/networkaccessmanagerex.h"
#include "viewer/documentwidget.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageloader.h"
#include "viewer/scaler.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

class TestReadingSpeed : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanup()
    {
        m_shown.reset();
        tearDown();
    }

    void readThroughFetchesEachPageOnce();
    void fitModeFetchesEachPageOnce_data();
    void fitModeFetchesEachPageOnce();
    void zoomAndGoingBackSendNoPageRequest();
    void jumpCancelsThePrefetch();
    void storeKeepsItsBudgetAndFreesOnAPass();

private:
    bool openAndWatch(const QString &id, int pages);
    // Waits until the page's own picture is the last one shown.
    bool waitForPage(int page);
    // Waits until nothing of the viewer is on its way: no page, prefetch or thumbnail.
    bool waitUntilIdle();
    int statistics(const QString &id, int page);

    std::unique_ptr<QSignalSpy> m_shown;
};

bool TestReadingSpeed::openAndWatch(const QString &id, int pages)
{
    if (!open(id, pages))
        return false;
    m_shown = std::make_unique<QSignalSpy>(m_widget, &DocumentWidget::pageDisplayed);
    return true;
}

bool TestReadingSpeed::waitForPage(int page)
{
    // The page may have been shown from inside the navigation already.
    return QTest::qWaitFor([&] { return !m_shown->isEmpty() && m_shown->last().value(0).toInt() == page; },
                           30000);
}

bool TestReadingSpeed::waitUntilIdle()
{
    PageLoader *loader = m_widget->pageDisplay()->loader();
    ThumbnailModel *thumbnails = m_widget->thumbnailStrip()->model();
    return QTest::qWaitFor(
        [&] {
            return !loader->reply() && !loader->isPrefetchRunning() &&
                   thumbnails->fetcher()->runningRequests() == 0;
        },
        30000);
}

int TestReadingSpeed::statistics(const QString &id, int page)
{
    return m_store
        .requests(QStringLiteral("/documents/%1/page/%2/display/statistics").arg(id).arg(page), "POST")
        .size();
}

void TestReadingSpeed::readThroughFetchesEachPageOnce()
{
    QVERIFY(openAndWatch(QStringLiteral("long"), 40));
    QVERIFY(waitForPage(1));
    PageLoader *loader = m_widget->pageDisplay()->loader();
    for (int page = 2; page <= 20; ++page) {
        // Once the prefetch has rendered the next page, turning to it shows it at once, from
        // inside the key's handling: no request, no waiting.
        QVERIFY(QTest::qWaitFor([&] { return !loader->isPrefetchRunning(); }, 30000));
        const int before = m_shown->count();
        m_widget->navigator()->moveNext();
        QCOMPARE(m_shown->count(), before + 1);
        QCOMPARE(m_shown->last().value(0).toInt(), page);
    }
    QVERIFY(waitUntilIdle());

    for (int page = 1; page <= 20; ++page) {
        QVERIFY2(displayRequests(QStringLiteral("long"), page) == 1, qPrintable(QString::number(page)));
        QVERIFY2(statistics(QStringLiteral("long"), page) == 1, qPrintable(QString::number(page)));
    }
    // Page 21 was read ahead (and perhaps its thumbnail drawn) but never shown.
    QVERIFY(displayRequests(QStringLiteral("long"), 21) <= 1);
    QCOMPARE(statistics(QStringLiteral("long"), 21), 0);
}

void TestReadingSpeed::fitModeFetchesEachPageOnce_data()
{
    QTest::addColumn<int>("fit");
    QTest::newRow("fit width") << 1;
    QTest::newRow("fit page") << 2;
}

void TestReadingSpeed::fitModeFetchesEachPageOnce()
{
    // The fit mode kept from the last session: the first answers are fitted again while the next
    // page is being read ahead. Every download the client starts counts, also one it gave up
    // before the store saw it.
    QFETCH(int, fit);
    m_settings->setPushedScaleButton(fit);
    QHash<QString, int> downloads;
    QObject counting;
    connect(m_manager, &QNetworkAccessManager::finished, &counting, [&downloads](QNetworkReply *reply) {
        // The page-image replies render; their downloads are the replies counted.
        if (!qobject_cast<FolvPageReply *>(reply))
            ++downloads[reply->url().path()];
    });
    QVERIFY(openAndWatch(QStringLiteral("long"), 40));
    for (int page = 1; page <= 10; ++page) {
        QVERIFY2(waitForPage(page), qPrintable(QString::number(page)));
        if (page < 10)
            m_widget->navigator()->moveNext();
    }
    QVERIFY(waitUntilIdle());

    for (int page = 1; page <= 10; ++page) {
        const QString path = QStringLiteral("/documents/long/page/%1/display").arg(page);
        QVERIFY2(downloads.value(path) == 1,
                 qPrintable(QStringLiteral("%1: %2").arg(path).arg(downloads.value(path))));
        QVERIFY2(displayRequests(QStringLiteral("long"), page) == 1, qPrintable(path));
    }
}

void TestReadingSpeed::zoomAndGoingBackSendNoPageRequest()
{
    QVERIFY(openAndWatch(QStringLiteral("long"), 40));
    QVERIFY(waitForPage(1));
    QVERIFY(waitUntilIdle());
    m_widget->scaler()->increase();
    QVERIFY(QTest::qWaitFor([&] { return !m_widget->pageDisplay()->loader()->reply(); }, 30000));
    m_widget->navigator()->moveNext();
    QVERIFY(waitForPage(2));
    m_widget->navigator()->movePrev();
    QVERIFY(waitForPage(1));
    m_widget->scaler()->decrease();
    QVERIFY(waitUntilIdle());

    QCOMPARE(displayRequests(QStringLiteral("long"), 1), 1);
    QCOMPARE(displayRequests(QStringLiteral("long"), 2), 1);
    // One statistic per navigation: the first view, page 2, and going back to page 1.
    QCOMPARE(statistics(QStringLiteral("long"), 1), 2);
    QCOMPARE(statistics(QStringLiteral("long"), 2), 1);
}

void TestReadingSpeed::jumpCancelsThePrefetch()
{
    // Page 4 takes long to come, so its prefetch is still on its way when the reader jumps.
    QVERIFY(m_store.addFault(StoreFault::delay(QStringLiteral("/documents/many/page/4/display"), 3000)));
    QVERIFY(openAndWatch(QStringLiteral("many"), 200));
    QVERIFY(waitForPage(1));
    m_widget->navigator()->setCurrent(3);
    QVERIFY(waitForPage(3));
    PageLoader *loader = m_widget->pageDisplay()->loader();
    QVERIFY(loader->isPrefetchRunning());
    QCOMPARE(loader->prefetched().page, 4);

    m_widget->navigator()->setCurrent(50);
    QVERIFY(!loader->isPrefetchRunning() || loader->prefetched().page == 51);
    QVERIFY(waitForPage(50));
    QVERIFY(waitUntilIdle());

    QCOMPARE(statistics(QStringLiteral("many"), 50), 1);
    QCOMPARE(statistics(QStringLiteral("many"), 3), 1);
    QCOMPARE(statistics(QStringLiteral("many"), 4), 0);
    QCOMPARE(statistics(QStringLiteral("many"), 51), 0);
}

void TestReadingSpeed::storeKeepsItsBudgetAndFreesOnAPass()
{
    // A budget of a few pages: reading on evicts the oldest.
    const qint64 budget = m_pages->budget();
    m_pages->setBudget(16 * 1024);
    QVERIFY(openAndWatch(QStringLiteral("many"), 200));
    QVERIFY(waitForPage(1));
    QCOMPARE(m_pages->isDocumentOpen(m_widget->url()), true);
    int most = 0;
    for (int page = 2; page <= 60; ++page) {
        m_widget->navigator()->moveNext();
        QVERIFY2(waitForPage(page), qPrintable(QString::number(page)));
        QVERIFY(m_pages->bytes() <= m_pages->budget());
        most = qMax(most, m_pages->count());
    }
    QVERIFY(most > 1);
    QVERIFY(m_pages->count() < 60);

    // A memory pass asking for everything empties the store first.
    QVERIFY(waitUntilIdle());
    QVERIFY(m_pages->count() > 0);
    m_client.services()->memory()->requestResources(MemoryManager::FreeEverything);
    QCOMPARE(m_pages->count(), 0);
    QCOMPARE(m_pages->bytes(), 0);

    // Closing the document drops what it still had.
    m_widget->navigator()->moveNext();
    QVERIFY(waitUntilIdle());
    QVERIFY(m_pages->count() > 0);
    m_shown.reset();
    m_host.reset();
    m_widget = nullptr;
    QCOMPARE(m_pages->count(), 0);
    m_pages->setBudget(budget);
}

QTEST_MAIN(TestReadingSpeed)
#include "tst_readingspeed.moc"
