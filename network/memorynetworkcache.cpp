/*
 * Implements Qt's network cache in memory with three hashes: bodies and metadata per URL, plus the
 * buffers handed out by prepare() that wait for insert(). A download writes into its prepare()
 * buffer, then insert() stores the bytes and the metadata under the URL, and data() serves later
 * reads from fresh copies.
 */
#include "network/memorynetworkcache.h"

#include <QBuffer>

MemoryNetworkCache::MemoryNetworkCache(QObject *parent) : QAbstractNetworkCache(parent) {}

MemoryNetworkCache::~MemoryNetworkCache() = default;

QNetworkCacheMetaData MemoryNetworkCache::metaData(const QUrl &url)
{
    return m_metaData.value(url);
}

void MemoryNetworkCache::updateMetaData(const QNetworkCacheMetaData &metaData)
{
    m_metaData.insert(metaData.url(), metaData);
}

QIODevice *MemoryNetworkCache::data(const QUrl &url)
{
    const auto body = m_bodies.constFind(url);
    if (body == m_bodies.constEnd())
        return nullptr;
    auto *buffer = new QBuffer;
    buffer->setData(*body);
    // The caller reads a copy from its start, and writing to it leaves the stored body as it was.
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

bool MemoryNetworkCache::remove(const QUrl &url)
{
    // Returns false and changes nothing when no body is held for the url.
    if (m_bodies.remove(url) == 0)
        return false;
    return m_metaData.remove(url) > 0;
}

qint64 MemoryNetworkCache::cacheSize() const
{
    qint64 size = 0;
    for (const QByteArray &body : m_bodies)
        size += body.size();
    return size;
}

QIODevice *MemoryNetworkCache::prepare(const QNetworkCacheMetaData &metaData)
{
    if (!metaData.isValid())
        return nullptr;
    // Parented to the cache so that clear() or the cache's destruction frees buffers that are
    // never inserted.
    auto *buffer = new QBuffer(this);
    buffer->open(QIODevice::ReadWrite);
    m_pending.insert(buffer, metaData);
    return buffer;
}

void MemoryNetworkCache::insert(QIODevice *device)
{
    const auto pending = m_pending.find(device);
    if (pending == m_pending.end())
        return;
    const QNetworkCacheMetaData metaData = pending.value();
    m_pending.erase(pending);
    const QUrl url = metaData.url();
    auto *buffer = qobject_cast<QBuffer *>(device);
    // A device that is not a QBuffer or has an invalid URL is dropped, and the device is freed
    // either way.
    if (buffer && url.isValid()) {
        m_bodies.insert(url, buffer->data());
        m_metaData.insert(url, metaData);
    }
    device->deleteLater();
}

void MemoryNetworkCache::clear()
{
    for (QIODevice *device : m_pending.keys())
        device->deleteLater();
    m_pending.clear();
    m_metaData.clear();
    m_bodies.clear();
}
