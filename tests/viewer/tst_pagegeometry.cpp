// The page geometry on its own: the page sizes answer (once, replacing the count; the thumbnail
// rows follow) and the zoom at which a page fits the view, turned or not.
#include "support/storeemulator.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QtTest>

class TestPageGeometry : public QObject
{
    Q_OBJECT

private slots:
    void sizesReplaceTheCountOnce();
    void fitScale_data();
    void fitScale();
};

void TestPageGeometry::sizesReplaceTheCountOnce()
{
    // The store emulator's SSL configuration becomes the default, so a plain QNetworkAccessManager
    // accepts its certificate.
    StoreEmulator store;
    QVERIFY2(store.start(), qPrintable(store.errorString()));
    QSslConfiguration::setDefaultConfiguration(store.sslConfiguration());
    StoreFault sizes = StoreFault::status(QStringLiteral("/documents/portrait/page/sizes"), 200);
    sizes.contentType = "application/json";
    // The answer lists only two pages, one portrait and one landscape, while the geometry is
    // created believing there are five.
    sizes.body = R"([{"Page": 1, "Size": {"Width": 595, "Height": 842}},)"
                 R"( {"Page": 2, "Size": {"Width": 842, "Height": 595}}])";
    QVERIFY(store.addFault(sizes));

    QNetworkAccessManager network;
    const QUrl url = store.documentUrl(QStringLiteral("portrait"));
    // Before the answer arrives the count is the 5 given here and every page has the 80 x 100
    // default size, which hasPageSize reports as unknown.
    PageGeometry geometry(url, 5, &network, nullptr);
    ThumbnailFetcher fetcher(url, nullptr, nullptr);
    ThumbnailModel thumbnails(&geometry, &fetcher, nullptr);
    // These connections let the model bracket the change in page count, which the single
    // modelReset below confirms.
    QObject::connect(&geometry, &PageGeometry::sizesAboutToArrive, &thumbnails, &ThumbnailModel::beginSizes);
    QObject::connect(&geometry, &PageGeometry::sizesArrived, &thumbnails, &ThumbnailModel::endSizes);
    QSignalSpy arrived(&geometry, &PageGeometry::sizesArrived);
    QSignalSpy reset(&thumbnails, &QAbstractItemModel::modelReset);
    QCOMPARE(geometry.pagesCount(), 5);
    QCOMPARE(thumbnails.rowCount(), 5);
    QCOMPARE(geometry.pageSize(1), QSizeF(80, 100));
    QVERIFY(!geometry.hasPageSize(1));

    // The answer replaces the count of 5 with 2 and the model follows with one reset.
    QVERIFY(arrived.wait(10000));
    QCOMPARE(geometry.pagesCount(), 2);
    QCOMPARE(thumbnails.rowCount(), 2);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(geometry.pageSize(2), QSizeF(842, 595));
    // At 144 dpi each point becomes 2 pixels: 595 / 72 * 144 = 1190 and 842 / 72 * 144 = 1684.
    QCOMPARE(geometry.pixelSize(1, 144), QSizeF(1190, 1684));
    QVERIFY(!geometry.hasPageSize(3));
    // Page 3 is absent from the answer, so it keeps the 80 x 100 default.
    QCOMPARE(geometry.pageSize(3), QSizeF(80, 100));

    // Asked once per document.
    geometry.requestPageSizes();
    QCOMPARE(store.requests(QStringLiteral("/documents/portrait/page/sizes")).size(), 1);
}

void TestPageGeometry::fitScale_data()
{
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<int>("fit");
    QTest::addColumn<qreal>("rotation");
    QTest::addColumn<qreal>("expected");

    // The view is 800 x 600 without frame or scroll bars.
    QTest::newRow("width") << QSizeF(600, 900) << int(PageFit::Width) << 0.0 << 795.0 / 600;
    QTest::newRow("whole page") << QSizeF(600, 900) << int(PageFit::Page) << 0.0 << 590.0 / 900;
    QTest::newRow("width, turned") << QSizeF(600, 900) << int(PageFit::Width) << 90.0 << 795.0 / 900;
    QTest::newRow("whole page, turned") << QSizeF(600, 900) << int(PageFit::Page) << -90.0 << 790.0 / 900;
    // No fit mode, or a page of zero width, gives a zoom of 0.
    QTest::newRow("no fit") << QSizeF(600, 900) << int(PageFit::None) << 0.0 << 0.0;
    QTest::newRow("no page") << QSizeF(0, 900) << int(PageFit::Width) << 0.0 << 0.0;
}

void TestPageGeometry::fitScale()
{
    QFETCH(QSizeF, page);
    QFETCH(int, fit);
    QFETCH(qreal, rotation);
    QFETCH(qreal, expected);

    QGraphicsScene scene;
    auto *group = new QGraphicsItemGroup;
    auto *item = new QGraphicsPixmapItem;
    group->addToGroup(item);
    scene.addItem(group);
    group->setRotation(rotation);
    // The item's own scale of 3 must neither enter the result nor be changed by fitScale, as
    // checked at the end.
    item->setScale(3); // whatever the picture in view: the fit measures the page at zoom 1
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Without frame or scroll bars the viewport takes the whole 800 pixels of the view.
    QCOMPARE(view.viewport()->width(), 800);

    const qreal scale = PageGeometry::fitScale(&view, item, page, PageFit(fit));
    QVERIFY2(qAbs(scale - expected) < 1e-9, qPrintable(QString::number(scale)));
    QCOMPARE(item->scale(), 3.0);
}

QTEST_MAIN(TestPageGeometry)
#include "tst_pagegeometry.moc"
