/*
 * Sends each cache record to a memory cache or a disk cache according to its no-save header, and
 * reads memory before disk. A per-URL counter raised by expectNetworkAnswer and lowered by
 * networkAnswerEnded makes metaData prepend a Cache-Control header that forces revalidation.
 * updateMetaData and prepare strip that header before anything is stored. insert tells the two
 * caches' devices apart by their parent.
 */
#include "network/networkdualcache.h"

#include "network/memorynetworkcache.h"

#include <QDir>
#include <QNetworkDiskCache>

#include <algorithm>
#include <memory>

NetworkDualCache::NetworkDualCache(const QString &cacheDirectory, QObject *parent)
    : QAbstractNetworkCache(parent), m_diskCache(new QNetworkDiskCache(this)),
      m_memoryCache(new MemoryNetworkCache(this))
{
    // With an empty directory name the disk cache is left without a folder.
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
        // Both name and value are lowercased, so "Cache-Extension: No-Save" counts; the value must
        // be exactly no-save, not part of a list.
        if (header.first.toLower() == "cache-extension" && header.second.toLower() == "no-save")
            return true;
    }
    return false;
}

namespace {

// Read first among the record's headers, so that it decides.
const QByteArray PendingMark = QByteArrayLiteral("must-revalidate, x-folvane-answer-pending");

} // namespace

QNetworkCacheMetaData NetworkDualCache::metaData(const QUrl &url)
{
    const QNetworkCacheMetaData inMemory = m_memoryCache->metaData(url);
    QNetworkCacheMetaData record = inMemory.isValid() ? inMemory : m_diskCache->metaData(url);
    // Only valid records get the mark, and it goes first so that its must-revalidate is read
    // before the record's own Cache-Control.
    if (record.isValid() && m_pendingAnswers.value(url) > 0) {
        QNetworkCacheMetaData::RawHeaderList headers = record.rawHeaders();
        headers.prepend({QByteArrayLiteral("Cache-Control"), PendingMark});
        record.setRawHeaders(headers);
    }
    return record;
}

// Drops every header whose value is exactly the mark, whatever its name; the list is set back only
// when something was removed.
QNetworkCacheMetaData NetworkDualCache::withoutPendingMark(QNetworkCacheMetaData metaData)
{
    QNetworkCacheMetaData::RawHeaderList headers = metaData.rawHeaders();
    const int before = headers.size();
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [](const QNetworkCacheMetaData::RawHeader &header) {
                                     return header.second == PendingMark;
                                 }),
                  headers.end());
    if (headers.size() != before)
        metaData.setRawHeaders(headers);
    return metaData;
}

void NetworkDualCache::expectNetworkAnswer(const QUrl &url)
{
    // Counting lets overlapping requests share the mark: two expects and one end leave 1, so the
    // record still reads as pending.
    ++m_pendingAnswers[url];
}

void NetworkDualCache::networkAnswerEnded(const QUrl &url)
{
    const auto pending = m_pendingAnswers.find(url);
    // An end without a matching expect is ignored; the entry goes once its count reaches zero.
    if (pending != m_pendingAnswers.end() && --pending.value() <= 0)
        m_pendingAnswers.erase(pending);
}

void NetworkDualCache::updateMetaData(const QNetworkCacheMetaData &record)
{
    const QNetworkCacheMetaData metaData = withoutPendingMark(record);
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
    // Stops at the first cache that held the URL.
    if (m_memoryCache->remove(url))
        return true;
    return m_diskCache->remove(url);
}

qint64 NetworkDualCache::cacheSize() const
{
    return m_diskCache->cacheSize() + m_memoryCache->cacheSize();
}

QIODevice *NetworkDualCache::prepare(const QNetworkCacheMetaData &record)
{
    const QNetworkCacheMetaData metaData = withoutPendingMark(record);
    if (!metaData.isValid() || !metaData.url().isValid())
        return nullptr;
    if (isMemoryOnly(metaData))
        return m_memoryCache->prepare(metaData);
    return m_diskCache->prepare(metaData);
}

void NetworkDualCache::insert(QIODevice *device)
{
    // A device whose parent is the memory cache goes back to it; any other device, null included,
    // goes to the disk cache.
    if (device && device->parent() == m_memoryCache)
        m_memoryCache->insert(device);
    else
        m_diskCache->insert(device);
}

bool NetworkDualCache::contains(const QUrl &url)
{
    // The device is opened only to test for it and is deleted at once by the unique_ptr.
    const std::unique_ptr<QIODevice> device(data(url));
    return device != nullptr;
}

void NetworkDualCache::clear()
{
    m_memoryCache->clear();
    m_diskCache->clear();
}
