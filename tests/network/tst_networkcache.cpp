/*
 * Tests NetworkDualCache, which keeps entries whose headers carry Cache-Extension: No-Save in a
 * memory cache and all other entries in a disk cache, and tests MemoryNetworkCache on its own. The
 * record helper builds metadata that is valid from one day before now until one day after, store
 * runs the prepare, write and insert sequence, and read returns a body or an empty array. init
 * gives every test a new temporary directory, so disk entries never pass from one test to the
 * next.
 */
#include "network/memorynetworkcache.h"
#include "network/networkdualcache.h"

#include <QBuffer>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace {

// saveToDisk is set because QNetworkDiskCache::prepare returns no device for metadata that may not
// be saved.
QNetworkCacheMetaData record(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkCacheMetaData meta;
    meta.setUrl(url);
    meta.setRawHeaders(headers);
    meta.setSaveToDisk(true);
    meta.setLastModified(QDateTime::currentDateTimeUtc().addDays(-1));
    meta.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    return meta;
}

const QList<QPair<QByteArray, QByteArray>> NoSave = {{"Cache-Extension", "No-Save"}};

// A null device means the cache declined the entry; the entry exists only after insert commits the
// written device.
bool store(QAbstractNetworkCache &cache, const QNetworkCacheMetaData &meta, const QByteArray &body)
{
    QIODevice *device = cache.prepare(meta);
    if (!device)
        return false;
    device->write(body);
    cache.insert(device);
    return true;
}

QByteArray read(QAbstractNetworkCache &cache, const QUrl &url)
{
    // The device returned by data() belongs to the caller, so the unique_ptr deletes it; a missing
    // entry gives an empty array.
    const std::unique_ptr<QIODevice> device(cache.data(url));
    return device ? device->readAll() : QByteArray();
}

} // namespace

class TestNetworkCache : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void memoryOnlyRule_data();
    void memoryOnlyRule();
    void noSaveStaysInMemory();
    void ordinaryAnswerGoesToDisk();
    void removeTouchesMemoryFirst();
    void cacheSizeCountsMemoryBodies();
    void memoryCacheDevices();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNetworkCache::memoryOnlyRule_data()
{
    QTest::addColumn<RawHeaders>("headers");
    QTest::addColumn<bool>("memoryOnly");

    using Headers = RawHeaders;
    QTest::newRow("none") << Headers() << false;
    // These rows show the rule: the header name and value are compared without regard to case, the
    // value must be no-save, and it counts only inside Cache-Extension.
    QTest::newRow("lower case") << Headers{{"cache-extension", "no-save"}} << true;
    QTest::newRow("mixed case, among others")
        << Headers{{"Content-Type", "text/html"}, {"CACHE-Extension", "NO-SAVE"}} << true;
    QTest::newRow("other value") << Headers{{"cache-extension", "no-store"}} << false;
    QTest::newRow("value in another header") << Headers{{"Cache-Control", "no-save"}} << false;
}

void TestNetworkCache::memoryOnlyRule()
{
    QFETCH(RawHeaders, headers);
    QFETCH(bool, memoryOnly);
    QCOMPARE(NetworkDualCache::isMemoryOnly(record(QUrl("https://x.y/"), headers)), memoryOnly);
}

void TestNetworkCache::noSaveStaysInMemory()
{
    const QUrl url("https://shop.example.com/page");
    {
        // The cache lives in its own scope, so it is destroyed before a second cache opens the
        // same directory.
        NetworkDualCache cache(m_dir->path());
        QVERIFY(store(cache, record(url, NoSave), "secret page"));
        QCOMPARE(read(cache, url), QByteArray("secret page"));
        QVERIFY(cache.metaData(url).isValid());
        QVERIFY(cache.contains(url));
        QVERIFY(!cache.diskCache()->metaData(url).isValid());
        // A disk size of zero shows that nothing of the No-Save entry was written to the folder.
        QCOMPARE(cache.diskCache()->cacheSize(), 0);
    }
    NetworkDualCache restarted(m_dir->path());
    QVERIFY(!restarted.contains(url));
    QVERIFY(!restarted.metaData(url).isValid());
}

void TestNetworkCache::ordinaryAnswerGoesToDisk()
{
    const QUrl url("https://shop.example.com/style.css");
    const QString directory = m_dir->filePath("CacheDir");
    {
        NetworkDualCache cache(directory);
        QVERIFY(store(cache, record(url), "body{}"));
        QVERIFY(!cache.memoryCache()->metaData(url).isValid());
        QVERIFY(cache.diskCache()->metaData(url).isValid());
    }
    // The folder holds the user's pages: nobody else may read it (owner, group, other bits).
    QCOMPARE(QFile::permissions(directory) & QFileDevice::Permissions(0x7077),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A new cache over the same directory finds the entry, which proves it was stored on disk.
    NetworkDualCache restarted(directory);
    QCOMPARE(read(restarted, url), QByteArray("body{}"));
    QVERIFY(restarted.contains(url));
}

void TestNetworkCache::removeTouchesMemoryFirst()
{
    const QUrl url("https://shop.example.com/page");
    NetworkDualCache cache(m_dir->path());
    // The URL is stored twice, on disk and then in memory; reads prefer the memory copy, the first
    // remove drops it, the second drops the disk copy, and the third returns false.
    QVERIFY(store(cache, record(url), "disk copy"));
    QVERIFY(store(cache, record(url, NoSave), "memory copy"));
    QCOMPARE(read(cache, url), QByteArray("memory copy"));

    QVERIFY(cache.remove(url));
    QCOMPARE(read(cache, url), QByteArray("disk copy"));
    QVERIFY(cache.remove(url));
    QVERIFY(!cache.contains(url));
    QVERIFY(!cache.remove(url));
}

void TestNetworkCache::cacheSizeCountsMemoryBodies()
{
    NetworkDualCache cache(m_dir->path());
    // The size is taken before storing, so the checks below do not assume the disk cache starts at
    // zero.
    const qint64 before = cache.cacheSize();
    QVERIFY(store(cache, record(QUrl("https://shop.example.com/a"), NoSave), QByteArray(10000, 'x')));
    QCOMPARE(cache.cacheSize(), before + 10000);
    QVERIFY(store(cache, record(QUrl("https://shop.example.com/b")), QByteArray(5000, 'y')));
    // For the disk entry only a lower bound is checked, since the disk part is not required to
    // equal the body bytes exactly.
    QVERIFY(cache.cacheSize() >= before + 15000);
    cache.clear();
    QCOMPARE(cache.memoryCache()->cacheSize(), 0);
    QVERIFY(!cache.contains(QUrl("https://shop.example.com/b")));
}

void TestNetworkCache::memoryCacheDevices()
{
    MemoryNetworkCache cache;
    const QUrl url("https://shop.example.com/a");
    // Metadata without a URL is refused and gets no device.
    QVERIFY(!cache.prepare(QNetworkCacheMetaData()));

    QIODevice *device = cache.prepare(record(url));
    QVERIFY(cache.isPending(device));
    device->write("abc");
    QBuffer stranger;
    // A device that prepare() did not hand out is ignored, so the real device stays pending until
    // it is inserted.
    cache.insert(&stranger); // unknown devices are ignored
    cache.insert(device);
    QVERIFY(!cache.isPending(device));

    // Every reader gets its own copy, owned by the reader.
    std::unique_ptr<QIODevice> first(cache.data(url));
    std::unique_ptr<QIODevice> second(cache.data(url));
    QVERIFY(first && second && first.get() != second.get());
    QVERIFY(!first->parent());
    QCOMPARE(first->readAll(), QByteArray("abc"));
    QCOMPARE(second->readAll(), QByteArray("abc"));

    // A device dropped before insertion leaves nothing behind.
    QIODevice *dropped = cache.prepare(record(QUrl("https://shop.example.com/b")));
    dropped->write("zzz");
    cache.clear();
    QVERIFY(!cache.data(url));
    QCOMPARE(cache.cacheSize(), 0);
    QVERIFY(!cache.remove(url));
}

QTEST_MAIN(TestNetworkCache)
#include "tst_networkcache.moc"
