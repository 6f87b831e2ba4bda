#pragma once

#include <QAbstractNetworkCache>

class MemoryNetworkCache;
class QNetworkDiskCache;

// The manager's cache: answers marked by the server with "cache-extension: no-save" stay in memory
// and never reach the disk; every other cacheable answer goes to the disk cache. Lookups try the
// memory first. Which answers are cacheable is decided by QNetworkAccessManager.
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

    QNetworkDiskCache *diskCache() const { return m_diskCache; }
    MemoryNetworkCache *memoryCache() const { return m_memoryCache; }

public slots:
    void clear() override;

private:
    QNetworkDiskCache *m_diskCache = nullptr;
    MemoryNetworkCache *m_memoryCache = nullptr;
};
