// The viewer on a high-density screen (QT_SCALE_FACTOR=2): the page and its thumbnail are rendered
// for the device pixels and shown at their logical size.
#include "documentwidgetfixture.h"

#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/pagedisplay.h"
#include "viewer/scaler.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QtTest>

class TestHiDpi : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanup() { tearDown(); }
    void pageAndThumbnailHaveTheDevicePixels();
};

void TestHiDpi::pageAndThumbnailHaveTheDevicePixels()
{
    QVERIFY(open(QStringLiteral("portrait"), 3));
    QGraphicsView *view = pageView();
    QCOMPARE(view->devicePixelRatioF(), 2.0);
    QSignalSpy shown(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(shown.wait(30000));

    // The logical size of the page at the zoom, as fitting and zooming reckon it.
    const qreal logicalWidth = 595.0 / 72 * view->logicalDpiX() * m_widget->scaler()->value();
    const QPixmap picture = m_widget->pageDisplay()->view()->pageItem()->pixmap();
    QCOMPARE(picture.devicePixelRatioF(), 2.0);
    QVERIFY2(
        qAbs(picture.width() - 2 * logicalWidth) <= 2,
        qPrintable(QStringLiteral("%1 device pixels for %2 logical").arg(picture.width()).arg(logicalWidth)));
    // Shown at its logical size: the item's extent in the scene is the logical width.
    QGraphicsPixmapItem *item = m_widget->pageDisplay()->view()->pageItem();
    QVERIFY(qAbs(item->boundingRect().width() * item->scale() - logicalWidth) <= 1);

    ThumbnailModel *thumbnails = m_widget->thumbnailStrip()->model();
    QVERIFY(QTest::qWaitFor([&] { return thumbnails->fetcher()->hasThumbnail(1); }, 30000));
    const QPixmap thumbnail = thumbnails->thumbnail(1, false);
    QCOMPARE(thumbnail.devicePixelRatioF(), 2.0);
    // 28.8 dpi for the logical pixels of the strip.
    QVERIFY(qAbs(thumbnail.width() - 2 * 595.0 * 28.8 / 72) <= 2);
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
