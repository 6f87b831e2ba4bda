// The thumbnail model and its fetcher on their own: rows, roles, placeholders, the outline of the
// visible part, thumbnails made from page pictures and kept within budget. Without a document URL
// nothing is sent.
#include "viewer/navigator.h"
#include "viewer/pagegeometry.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"

#include <QAbstractNetworkCache>
#include <QImage>
#include <QListView>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A disk cache that only counts what is asked of it.
class CountingCache : public QAbstractNetworkCache
{
public:
    int touched = 0;
    QNetworkCacheMetaData metaData(const QUrl &) override { return {}; }
    void updateMetaData(const QNetworkCacheMetaData &) override { ++touched; }
    QIODevice *data(const QUrl &) override { return nullptr; }
    bool remove(const QUrl &) override
    {
        ++touched;
        return false;
    }
    qint64 cacheSize() const override { return 0; }
    QIODevice *prepare(const QNetworkCacheMetaData &) override
    {
        ++touched;
        return nullptr;
    }
    void insert(QIODevice *) override { ++touched; }
    void clear() override { ++touched; }
};

} // namespace

class TestThumbnailModel : public QObject
{
    Q_OBJECT

private slots:
    void rowsAndRoles();
    void placeholder();
    void overlay_data();
    void overlay();
    void thumbnailFromPicture();
    void thumbnailsKeptWithinBudget_data();
    void thumbnailsKeptWithinBudget();

private:
    static bool blueNear(const QImage &image, int x, int y);
};

bool TestThumbnailModel::blueNear(const QImage &image, int x, int y)
{
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = image.pixelColor(x + dx, y + dy);
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                return true;
        }
    }
    return false;
}

void TestThumbnailModel::rowsAndRoles()
{
    PageGeometry geometry(QUrl(), 5, nullptr, nullptr);
    ThumbnailFetcher fetcher(QUrl(), nullptr, nullptr);
    ThumbnailModel model(&geometry, &fetcher, nullptr);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("3"));
    QCOMPARE(model.data(model.index(2), ThumbnailModel::PageSizeRole).toSizeF(), QSizeF(80, 100));
    QVERIFY(!model.data(model.index(5), Qt::DisplayRole).isValid());
    QCOMPARE(fetcher.releaseThumbnail(2), 0u);

    // An unknown page count gives no rows.
    PageGeometry unknownGeometry(QUrl(), -1, nullptr, nullptr);
    ThumbnailModel unknown(&unknownGeometry, &fetcher, nullptr);
    QCOMPARE(unknown.rowCount(), 0);
    QCOMPARE(unknownGeometry.pageSize(1), QSizeF(80, 100));
}

void TestThumbnailModel::placeholder()
{
    PageGeometry geometry(QUrl(), 3, nullptr, nullptr);
    ThumbnailFetcher fetcher(QUrl(), nullptr, nullptr);
    ThumbnailModel model(&geometry, &fetcher, nullptr);
    const QImage plain = model.thumbnail(1, false).toImage();
    QCOMPARE(plain.size(), QSize(80, 100));
    const QImage decorated = model.data(model.index(0), Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(decorated.size(), QSize(80, 103));
    QCOMPARE(qAlpha(decorated.pixel(40, 1)), 0);                // the margin above is transparent
    QCOMPARE(QColor(decorated.pixel(2, 5)), QColor(Qt::white)); // paper
    // "Loading..." is written in the middle.
    int dark = 0;
    for (int x = 0; x < 80; ++x)
        dark += QColor(plain.pixel(x, 50)).lightness() < 128 ? 1 : 0;
    QVERIFY(dark > 0);
}

void TestThumbnailModel::overlay_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("overlayPage");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("on the overlay page") << true << 2 << true;
    QTest::newRow("another page") << true << 1 << false;
    QTest::newRow("switched off") << false << 2 << false;
}

void TestThumbnailModel::overlay()
{
    QFETCH(bool, enabled);
    QFETCH(int, overlayPage);
    QFETCH(bool, drawn);

    PageGeometry geometry(QUrl(), 3, nullptr, nullptr);
    ThumbnailFetcher fetcher(QUrl(), nullptr, nullptr);
    ThumbnailModel model(&geometry, &fetcher, nullptr);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setOverlayPage(overlayPage);
    model.setOverlayRect(QRectF(0.25, 0.5, 0.5, 0.25));
    if (enabled)
        model.enableOverlay();
    QVERIFY(!changed.isEmpty());
    const QImage image = model.thumbnail(2, true).toImage();
    // The canvas is 80 x 103 with the margin: left 20, right 80 * 0.75 - 1, top 103 * 0.5 + 3,
    // bottom 103 * 0.75 - 1.
    QCOMPARE(blueNear(image, 20, 65), drawn);
    QCOMPARE(blueNear(image, 59, 65), drawn);
    QCOMPARE(blueNear(image, 40, 55), drawn);
    QCOMPARE(blueNear(image, 40, 76), drawn);
    QVERIFY(!blueNear(image, 40, 65)); // inside stays paper
    QVERIFY(!blueNear(image, 10, 30));
}

void TestThumbnailModel::thumbnailFromPicture()
{
    PageGeometry geometry(QUrl(), 3, nullptr, nullptr);
    ThumbnailFetcher fetcher(QUrl(), nullptr, nullptr);
    ThumbnailModel model(&geometry, &fetcher, nullptr);
    // A page picture at 100 dpi, black on its left half: its thumbnail is the same page at
    // thumbnail resolution, with the same content.
    QImage picture(827, 1170, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 413; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    QObject::connect(&fetcher, &ThumbnailFetcher::thumbnailChanged, &model, &ThumbnailModel::showThumbnail);
    QSignalSpy more(&fetcher, &ThumbnailFetcher::canRequestMore);
    QSignalSpy rowChanged(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(fetcher.thumbnailFromPicture(2, picture, 100));
    QVERIFY(fetcher.hasThumbnail(2));
    QCOMPARE(more.count(), 1);
    QCOMPARE(rowChanged.count(), 1);
    QCOMPARE(rowChanged.first().first().toModelIndex().row(), 1);
    const QImage thumbnail = model.thumbnail(2, false).toImage();
    QCOMPARE(thumbnail.size(), QSize(qRound(827 * ThumbnailFetcher::ThumbnailDpi / 100),
                                     qRound(1170 * ThumbnailFetcher::ThumbnailDpi / 100)));
    QCOMPARE(QColor(thumbnail.pixel(10, 100)), QColor(Qt::black));
    QCOMPARE(QColor(thumbnail.pixel(thumbnail.width() - 10, 100)), QColor(Qt::white));

    // A picture coarser than a thumbnail, or none, is no thumbnail.
    QVERIFY(!fetcher.thumbnailFromPicture(3, picture.scaled(100, 140), 10));
    QVERIFY(!fetcher.thumbnailFromPicture(3, QImage(), 100));
    QVERIFY(!fetcher.hasThumbnail(3));
}

void TestThumbnailModel::thumbnailsKeptWithinBudget_data()
{
    QTest::addColumn<qreal>("pixelRatio");
    QTest::newRow("one device pixel per pixel") << qreal(1);
    QTest::newRow("high-density screen") << qreal(2);
}

void TestThumbnailModel::thumbnailsKeptWithinBudget()
{
    // 200 pages read one after the other: the thumbnails farthest behind go, the budget holds, and
    // the forty near the page in view stay, on a high-density screen too (its thumbnails have four
    // times the pixels). Dropping a thumbnail never touches the disk cache.
    QFETCH(qreal, pixelRatio);
    QNetworkAccessManager network;
    auto *cache = new CountingCache;
    network.setCache(cache);
    PageGeometry geometry(QUrl(), 200, nullptr, nullptr);
    ThumbnailFetcher fetcher(QUrl(), &network, nullptr);
    auto *model = new ThumbnailModel(&geometry, &fetcher, nullptr);
    Navigator navigator(nullptr, 1, 200);
    QListView list;
    ThumbnailStrip strip(&list, model, &navigator, nullptr);
    QObject::connect(&navigator, QOverload<int>::of(&Navigator::changed), &strip,
                     &ThumbnailStrip::showCurrentPage);
    fetcher.setPixelRatio(pixelRatio);
    QCOMPARE(strip.keptThumbnailBytes(),
             qint64(ThumbnailStrip::KeptThumbnailBytes * pixelRatio * pixelRatio));
    QImage picture(827, 1170, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int page = 1; page <= 200; ++page) {
        navigator.setCurrent(page);
        QVERIFY(fetcher.thumbnailFromPicture(page, picture, 100));
        QVERIFY(fetcher.thumbnailBytes() <= strip.keptThumbnailBytes());
    }
    for (int page = 160; page <= 200; ++page)
        QVERIFY2(fetcher.hasThumbnail(page), qPrintable(QString::number(page)));
    QVERIFY(!fetcher.hasThumbnail(1));
    QCOMPARE(cache->touched, 0);
}

QTEST_MAIN(TestThumbnailModel)
#include "tst_thumbnailmodel.moc"
