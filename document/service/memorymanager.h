#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <memory>

class MemoryManager;

// Something that keeps large caches (decoded page images) and can give memory back when the
// process runs short. Implementations are QObjects of the main thread.
class MemoryUser
{
public:
    virtual ~MemoryUser() = default;

    // Lower values are asked first.
    virtual int priority() = 0;
    // Releases cached data, aiming at `requested` bytes; returns how many bytes were released.
    virtual unsigned freeMemory(unsigned requested) = 0;
};

// How a rendering thread asks a memory manager for room. The thread keeps the handle for as long as
// it renders; the handle outlives the manager and asks nobody once the manager is gone, so a
// rendering that overruns its owner never reaches a deleted object.
class MemoryRequester
{
public:
    // Hands the request to the manager's thread without waiting and answers whether `size` bytes
    // can be had now. Safe on any thread.
    bool requestResources(unsigned size);

private:
    friend class MemoryManager;

    QMutex m_mutex;
    MemoryManager *m_manager = nullptr;
};

// The client's memory budget. Before and after every step that needs much memory the code asks
// for room; when there is not enough, the registered users are asked, in order of priority, to free
// cached data until there is.
//
// Users live on the main thread. A request from another thread (page rendering on the thread pool)
// is passed to the manager's thread with a queued call, so the users are only ever called on their
// own thread and a pool thread never waits for the main thread (which may itself be waiting for the
// pool); the pool thread gets the answer for the memory available at that moment.
class MemoryManager : public QObject
{
    Q_OBJECT

public:
    // The size that asks every user to free all it can.
    static constexpr unsigned FreeEverything = 0xFFFFFFFFu;
    // The size callers ask for before decoding or rendering page images.
    static constexpr unsigned PageRequestSize = 100000000u;

    explicit MemoryManager(QObject *parent = nullptr);
    ~MemoryManager() override;

    // The handle a rendering thread asks through; take it on the manager's thread.
    std::shared_ptr<MemoryRequester> requester() const { return m_requester; }

    void registerUser(MemoryUser *user);

    // True when `size` bytes can be had at the end. FreeEverything asks every user to release all
    // it can and always gives false.
    bool requestResources(unsigned size);

    // Whether `size` bytes can be allocated now. Under Linux overcommit a heap probe always
    // succeeds, so the size is compared with the available memory the kernel reports.
    virtual bool enoughMemory(quint64 size) const;

    // The same test without a manager object; safe on any thread.
    static bool canAllocate(quint64 size);

    // Bytes of memory the system can give without swapping, or -1 when that is unknown.
    static qint64 availableMemory();

private:
    friend class MemoryRequester;

    bool runPasses(unsigned size);

    QList<QPointer<QObject>> m_users;
    std::shared_ptr<MemoryRequester> m_requester;
};
