// The document widget against a store whose page-size answer claims pages of 200000 x 200000 pt:
// placeholders, thumbnails and the page view stay within their pixel budgets.
#include "documentwidgetfixture.h"

#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/pagedisplay.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"

#include <QGraphicsPixmapItem>
#include <QtTest>

#include <sys/resource.h>

// Runs its single test against the fixture's store, with setUp called once before the first test
// and tearDown after each test.
class TestHostilePageSizes : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanup() { tearDown(); }
    void hugePageSizesStayWithinMemory();
};

void TestHostilePageSizes::hugePageSizesStayWithinMemory()
{
    // Builds a JSON array of 40 entries in which every page claims 200000 x 200000 pt; page 1
    // gives {"Page":1,"Size":{"Width":200000,"Height":200000}}, and each later entry is preceded
    // by a comma.
    QByteArray body = "[";
    for (int page = 1; page <= 40; ++page)
        body += QByteArray(page > 1 ? "," : "") + "{\"Page\":" + QByteArray::number(page) +
                ",\"Size\":{\"Width\":200000,\"Height\":200000}}";
    body += "]";
    // Answering the sizes path with status 200 and this body means the widget's page-size request
    // receives these claimed sizes.
    StoreFault sizes = StoreFault::status("/documents/long/page/sizes", 200);
    sizes.contentType = "application/json";
    sizes.body = body;
    QVERIFY(m_store.addFault(sizes));

    // ru_maxrss is the peak resident size of the process so far, so the difference between the two
    // readings bounds what opening and showing the document added.
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    QVERIFY(open("long", 40));
    QSignalSpy shown(m_widget->pageDisplay()->events(), &PageViewEvents::viewPage);
    ThumbnailModel *thumbnails = m_widget->thumbnailStrip()->model();
    // The page is shown (its picture, or its thumbnail enlarged while the picture is too small).
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->geometry()->hasPageSize(1) && shown.count() > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        thumbnails->fetcher()->hasThumbnail(1) && thumbnails->fetcher()->runningRequests() == 0, 30000);
    // The geometry is expected to hold each claimed 200000 pt side at 14400 pt.
    QCOMPARE(m_widget->geometry()->pageSize(1), QSizeF(14400, 14400));

    // Row 40's picture must stay within the model's placeholder pixel budget and be square like
    // the claimed page; qint64 keeps the width times height product from overflowing int.
    const QPixmap placeholder = thumbnails->thumbnail(40, false);
    QVERIFY(qint64(placeholder.width()) * placeholder.height() <= ThumbnailModel::MaxPlaceholderPixels);
    QCOMPARE(placeholder.width(), placeholder.height());
    const QPixmap page = m_widget->pageDisplay()->view()->pageItem()->pixmap();
    // The page picture is limited to 16 million pixels, for example 4000 x 4000, whatever size the
    // store claims.
    QVERIFY(qint64(page.width()) * page.height() <= 16000000);

    rusage after;
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is divided by 1024 to give megabytes, and the test fails at 300 MB of growth or
    // more.
    const long grownMb = (after.ru_maxrss - before.ru_maxrss) / 1024;
    qInfo() << "peak resident memory" << after.ru_maxrss / 1024 << "MB, grown by" << grownMb << "MB";
    QVERIFY2(grownMb < 300, qPrintable(QString::number(grownMb)));
}

QTEST_MAIN(TestHostilePageSizes)
#include "tst_hostilepagesizes.moc"
