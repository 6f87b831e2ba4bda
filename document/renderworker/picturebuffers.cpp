/*
 * Keeps a pool of memfd picture buffers, each mapped once and reused across pictures. take()
 * reuses the smallest free buffer that fits or creates one rounded up to a 256 KiB multiple.
 * giveBack() undoes a take whose picture was never sent. release() frees the buffer the client is
 * done with, then evicts free buffers, least recently used first, until the limits hold. Each
 * buffer stays mapped until drop() or the destructor, and the m_uses counter orders buffers by
 * last use.
 */
#include "document/renderworker/picturebuffers.h"

#include "document/renderipc/sealedmemory.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Buffers are sized in whole multiples of 256 KiB, and a reused buffer may exceed twice the
// picture's size by up to this much.
constexpr size_t Granularity = size_t(256) << 10;

} // namespace

PictureBuffers::~PictureBuffers()
{
    for (const Buffer &buffer : m_buffers)
        ::munmap(buffer.data, buffer.capacity);
}

PictureBuffers::Lease PictureBuffers::take(size_t size)
{
    Lease lease;
    // The smallest free buffer that holds the picture without wasting more than half of itself.
    auto best = m_buffers.end();
    for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
        // Example: a 1 MiB picture accepts free buffers from 1 MiB up to 2.25 MiB, and a 10 KiB
        // picture can still reuse a 256 KiB buffer because of the Granularity slack.
        if (it->leased || it->capacity < size || it->capacity > 2 * size + Granularity)
            continue;
        if (best == m_buffers.end() || it->capacity < best->capacity)
            best = it;
    }
    if (best != m_buffers.end()) {
        best->leased = true;
        best->lastUse = ++m_uses;
        lease.id = best->id;
        lease.data = best->data;
        lease.capacity = best->capacity;
        return lease;
    }

    // Rounds up to the next Granularity multiple, with at least one unit for size 0: 300 KiB
    // becomes 512 KiB.
    const size_t capacity = (std::max<size_t>(size, 1) + Granularity - 1) / Granularity * Granularity;
    void *memory = nullptr;
    const int fd = SealedMemory::createWritable("folvane-picture", capacity, &memory);
    if (fd < 0)
        return lease;
    // A new buffer starts leased. Its fd is not stored here; it goes out in the lease so the
    // client can get it with the result.
    m_buffers.push_back(Buffer{m_nextId++, static_cast<uchar *>(memory), capacity, true, ++m_uses});
    lease.id = m_buffers.back().id;
    lease.data = m_buffers.back().data;
    lease.capacity = capacity;
    lease.newFd = fd;
    return lease;
}

void PictureBuffers::giveBack(const Lease &lease)
{
    const auto it = std::find_if(m_buffers.begin(), m_buffers.end(),
                                 [&lease](const Buffer &buffer) { return buffer.id == lease.id; });
    if (it == m_buffers.end())
        return;
    if (lease.newFd >= 0) {
        // The client never saw it.
        ::close(lease.newFd);
        // Dropped rather than marked free, because the client can never name it in a release.
        drop(it);
        return;
    }
    it->leased = false;
}

QList<quint32> PictureBuffers::release(quint32 id)
{
    const auto released = std::find_if(m_buffers.begin(), m_buffers.end(),
                                       [id](const Buffer &buffer) { return buffer.id == id; });
    if (released != m_buffers.end())
        released->leased = false;

    QList<quint32> dropped;
    // Drops one buffer at a time and recounts after each drop, until at most MaxFree free buffers
    // holding at most MaxFreeBytes remain. An unknown id still runs this trim.
    for (;;) {
        int freeCount = 0;
        size_t freeBytes = 0;
        auto oldest = m_buffers.end();
        for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
            if (it->leased)
                continue;
            ++freeCount;
            freeBytes += it->capacity;
            if (oldest == m_buffers.end() || it->lastUse < oldest->lastUse)
                oldest = it;
        }
        if (freeCount <= MaxFree && freeBytes <= MaxFreeBytes)
            return dropped;
        // oldest is valid here: the limits can only be exceeded when at least one free buffer
        // exists.
        dropped << oldest->id;
        drop(oldest);
    }
}

void PictureBuffers::drop(std::vector<Buffer>::iterator it)
{
    ::munmap(it->data, it->capacity);
    // Erasing invalidates iterators, which is why release() rescans the whole vector after each
    // drop.
    m_buffers.erase(it);
}
