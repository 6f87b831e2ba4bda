#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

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

// The client's memory budget. Before and after every step that needs much memory the code asks
// for room; when there is not enough, the registered users are asked, in order of priority, to free
// cached data until there is. Main thread only, as its users.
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
    QList<QPointer<QObject>> m_users;
};
