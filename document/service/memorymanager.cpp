#include "document/service/memorymanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

QMutex g_instanceMutex;
MemoryManager *g_instance = nullptr;

MemoryUser *userOf(QObject *object)
{
    return dynamic_cast<MemoryUser *>(object);
}

} // namespace

MemoryManager::MemoryManager(QObject *parent) : QObject(parent) {}

MemoryManager::~MemoryManager()
{
    QMutexLocker locker(&g_instanceMutex);
    if (g_instance == this)
        g_instance = nullptr;
}

void MemoryManager::setInstance(MemoryManager *manager)
{
    QMutexLocker locker(&g_instanceMutex);
    if (manager == g_instance)
        return;
    if (g_instance)
        g_instance->deleteLater();
    g_instance = manager;
}

MemoryManager *MemoryManager::instance()
{
    QMutexLocker locker(&g_instanceMutex);
    if (!g_instance) {
        g_instance = new MemoryManager;
        // The users it calls live on the main thread; so must the manager, whoever asked first.
        if (QCoreApplication *app = QCoreApplication::instance())
            if (g_instance->thread() != app->thread())
                g_instance->moveToThread(app->thread());
    }
    return g_instance;
}

void MemoryManager::registerUser(MemoryUser *user)
{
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
    if (QThread::currentThread() != thread()) {
        // Called from a pool thread: the users may only be asked on their own thread. Hand the
        // request over without waiting and answer for the memory available now.
        QMetaObject::invokeMethod(
            this, [this, size] { runPasses(size); }, Qt::QueuedConnection);
        return enoughMemory(size);
    }
    return runPasses(size);
}

bool MemoryManager::runPasses(unsigned size)
{
    if (enoughMemory(size))
        return true;

    m_users.removeAll(QPointer<QObject>());
    QList<QPointer<QObject>> users = m_users;
    std::stable_sort(users.begin(), users.end(), [](const QPointer<QObject> &a, const QPointer<QObject> &b) {
        return userOf(a)->priority() < userOf(b)->priority();
    });

    unsigned remaining = size;
    for (const QPointer<QObject> &object : users) {
        if (!object)
            continue;
        const unsigned freed = userOf(object)->freeMemory(remaining);
        if (freed == 0 || freed >= remaining)
            break;
        remaining -= freed;
    }
    if (enoughMemory(size))
        return true;

    for (const QPointer<QObject> &object : users) {
        if (!object)
            continue;
        userOf(object)->freeMemory(size);
        if (enoughMemory(size))
            return true;
    }
    return enoughMemory(size);
}
