#pragma once

#include <QAbstractNetworkCache>
#include <QByteArray>
#include <QHash>
#include <QNetworkCacheMetaData>
#include <QUrl>

// Keeps answers in memory only, without a size limit, until clear() or the end of the process.
class MemoryNetworkCache : public QAbstractNetworkCache
{
    Q_OBJECT

public:
    explicit MemoryNetworkCache(QObject *parent = nullptr);
    ~MemoryNetworkCache() override;

    QNetworkCacheMetaData metaData(const QUrl &url) override;
    void updateMetaData(const QNetworkCacheMetaData &metaData) override;
    // A new parentless buffer with a copy of the body; the caller owns it. Null when none is held.
    QIODevice *data(const QUrl &url) override;
    bool remove(const QUrl &url) override;
    qint64 cacheSize() const override;
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override;
    void insert(QIODevice *device) override;

    // True when the device came from prepare() and is not inserted or dropped yet.
    bool isPending(QIODevice *device) const { return m_pending.contains(device); }

public slots:
    void clear() override;

private:
    QHash<QUrl, QByteArray> m_bodies;
    QHash<QIODevice *, QNetworkCacheMetaData> m_pending;
    QHash<QUrl, QNetworkCacheMetaData> m_metaData;
};
