/*
 * Decides whether a large allocation fits and frees cached data when it does not. The available
 * memory is read from /proc/meminfo, with a heap probe as a fallback. requestResources first asks
 * the users, lowest priority first, each for whatever is still missing. It returns freed heap to
 * the system, then asks each user for the whole size, checking after each one.
 */
#include "document/service/memorymanager.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

MemoryUser *userOf(QObject *object)
{
    // registerUser stores the QObject side so that QPointer notices deletion; this cast recovers
    // the MemoryUser interface.
    return dynamic_cast<MemoryUser *>(object);
}

// What the users freed goes back to the system: the allocator would otherwise keep the freed page
// PDFs and pictures in its arenas, and the process would stay as large as at its peak.
void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

MemoryManager::MemoryManager(QObject *parent) : QObject(parent) {}

MemoryManager::~MemoryManager() = default;

void MemoryManager::registerUser(MemoryUser *user)
{
    // A user that is not a QObject is not registered.
    if (auto *object = dynamic_cast<QObject *>(user))
        m_users.append(QPointer<QObject>(object));
}

qint64 MemoryManager::availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // "MemAvailable:   23762344 kB"
    const QByteArray key("MemAvailable:");
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (!line.startsWith(key))
            continue;
        const QList<QByteArray> fields = line.mid(key.size()).simplified().split(' ');
        bool ok = false;
        const qint64 kilobytes = fields.value(0).toLongLong(&ok);
        // For the sample line, fields[0] is "23762344", giving 24,332,640,256 bytes.
        return ok ? kilobytes * 1024 : -1;
    }
    return -1;
}

bool MemoryManager::enoughMemory(quint64 size) const
{
    return canAllocate(size);
}

bool MemoryManager::canAllocate(quint64 size)
{
    // FreeEverything never counts as available, so requestResources(FreeEverything) always runs
    // both passes.
    if (size == FreeEverything)
        return false;
    const qint64 available = availableMemory();
    if (available >= 0)
        return size <= quint64(available);
    // No kernel figure: fall back to a heap probe.
    void *probe = std::malloc(size_t(size));
    std::free(probe);
    return probe != nullptr;
}

bool MemoryManager::requestResources(unsigned size)
{
    if (enoughMemory(size))
        return true;

    // Users that have been deleted are removed first.
    m_users.removeAll(QPointer<QObject>());
    QList<QPointer<QObject>> users = m_users;
    // The stable sort keeps registration order among users with equal priority.
    std::stable_sort(users.begin(), users.end(), [](const QPointer<QObject> &a, const QPointer<QObject> &b) {
        return userOf(a)->priority() < userOf(b)->priority();
    });

    unsigned remaining = size;
    quint64 freedInAll = 0;
    for (const QPointer<QObject> &object : users) {
        if (!object)
            continue;
        // Each user is asked only for what is still missing: with 100 MB wanted and 30 MB freed by
        // the first user, the next is asked for 70 MB. The pass stops at a user that frees nothing
        // or covers the rest.
        const unsigned freed = userOf(object)->freeMemory(remaining);
        freedInAll += freed;
        if (freed == 0 || freed >= remaining)
            break;
        remaining -= freed;
    }
    // The heap is trimmed only when something was actually freed.
    if (freedInAll > 0)
        returnFreedMemory();
    if (enoughMemory(size))
        return true;

    // The second pass asks each user for the full size and stops as soon as there is enough.
    for (const QPointer<QObject> &object : users) {
        if (!object)
            continue;
        if (userOf(object)->freeMemory(size) > 0)
            returnFreedMemory();
        if (enoughMemory(size))
            return true;
    }
    return enoughMemory(size);
}
