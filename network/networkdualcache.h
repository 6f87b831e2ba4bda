#pragma once

#include <QAbstractNetworkCache>
#include <QHash>
#include <QUrl>

class MemoryNetworkCache;
class QNetworkDiskCache;

// The manager's cache: answers marked by the server with "cache-extension: no-save" stay in memory
// and never reach the disk; every other cacheable answer goes to the disk cache. Lookups try the
// memory first. Which answers are cacheable is decided by QNetworkAccessManager.
//
// While the network is asked for a URL (expectNetworkAnswer()), its record reads as one that must
// be revalidated. QNetworkAccessManager would otherwise answer a 5xx from the server with the
// cached copy and its old status (200), so that a failure looked like success; now the caller gets
// what the server said. Nothing of this reaches the stored records.
class NetworkDualCache : public QAbstractNetworkCache
{
    Q_OBJECT

public:
    explicit NetworkDualCache(const QString &cacheDirectory, QObject *parent = nullptr);
    ~NetworkDualCache() override;

    // True when the record carries the header "cache-extension" with the value "no-save" (any case).
    static bool isMemoryOnly(const QNetworkCacheMetaData &metaData);

    QNetworkCacheMetaData metaData(const QUrl &url) override;
    void updateMetaData(const QNetworkCacheMetaData &metaData) override;
    QIODevice *data(const QUrl &url) override;
    bool remove(const QUrl &url) override;
    qint64 cacheSize() const override;
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override;
    void insert(QIODevice *device) override;

    // True when data(url) would return a device, without reading the body.
    bool contains(const QUrl &url);

    // A request for url has gone to the network (counted); its answer has ended.
    void expectNetworkAnswer(const QUrl &url);
    void networkAnswerEnded(const QUrl &url);

    QNetworkDiskCache *diskCache() const { return m_diskCache; }
    MemoryNetworkCache *memoryCache() const { return m_memoryCache; }

public slots:
    void clear() override;

private:
    static QNetworkCacheMetaData withoutPendingMark(QNetworkCacheMetaData metaData);

    QHash<QUrl, int> m_pendingAnswers;
    QNetworkDiskCache *m_diskCache = nullptr;
    MemoryNetworkCache *m_memoryCache = nullptr;
};
