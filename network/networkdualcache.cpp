#include "network/networkdualcache.h"

#include "network/memorynetworkcache.h"

#include <QDir>
#include <QNetworkDiskCache>

#include <memory>

NetworkDualCache::NetworkDualCache(const QString &cacheDirectory, QObject *parent)
    : QAbstractNetworkCache(parent), m_diskCache(new QNetworkDiskCache(this)),
      m_memoryCache(new MemoryNetworkCache(this))
{
    if (!cacheDirectory.isEmpty()) {
        // The folder holds pages of the user's session: readable by the user only.
        QDir().mkpath(cacheDirectory);
        QFile::setPermissions(cacheDirectory,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_diskCache->setCacheDirectory(cacheDirectory);
    }
}

NetworkDualCache::~NetworkDualCache()
{
    delete m_memoryCache;
    delete m_diskCache;
}

bool NetworkDualCache::isMemoryOnly(const QNetworkCacheMetaData &metaData)
{
    for (const QNetworkCacheMetaData::RawHeader &header : metaData.rawHeaders()) {
        if (header.first.toLower() == "cache-extension" && header.second.toLower() == "no-save")
            return true;
    }
    return false;
}

QNetworkCacheMetaData NetworkDualCache::metaData(const QUrl &url)
{
    const QNetworkCacheMetaData inMemory = m_memoryCache->metaData(url);
    return inMemory.isValid() ? inMemory : m_diskCache->metaData(url);
}

void NetworkDualCache::updateMetaData(const QNetworkCacheMetaData &metaData)
{
    if (isMemoryOnly(metaData))
        m_memoryCache->updateMetaData(metaData);
    else
        m_diskCache->updateMetaData(metaData);
}

QIODevice *NetworkDualCache::data(const QUrl &url)
{
    if (QIODevice *device = m_memoryCache->data(url))
        return device;
    return m_diskCache->data(url);
}

bool NetworkDualCache::remove(const QUrl &url)
{
    if (m_memoryCache->remove(url))
        return true;
    return m_diskCache->remove(url);
}

qint64 NetworkDualCache::cacheSize() const
{
    return m_diskCache->cacheSize() + m_memoryCache->cacheSize();
}

QIODevice *NetworkDualCache::prepare(const QNetworkCacheMetaData &metaData)
{
    if (!metaData.isValid() || !metaData.url().isValid())
        return nullptr;
    if (isMemoryOnly(metaData))
        return m_memoryCache->prepare(metaData);
    return m_diskCache->prepare(metaData);
}

void NetworkDualCache::insert(QIODevice *device)
{
    if (device && device->parent() == m_memoryCache)
        m_memoryCache->insert(device);
    else
        m_diskCache->insert(device);
}

bool NetworkDualCache::contains(const QUrl &url)
{
    const std::unique_ptr<QIODevice> device(data(url));
    return device != nullptr;
}

void NetworkDualCache::clear()
{
    m_memoryCache->clear();
    m_diskCache->clear();
}
