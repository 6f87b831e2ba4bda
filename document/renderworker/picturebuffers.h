#pragma once

#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <vector>

// A rendering worker's picture buffers: memfds it maps once and fills with one picture after
// another, which the client keeps mapped too. A picture that lands in memory both processes have
// mapped already costs no page faults; fresh memory for every picture would cost one for every page
// of it, on both sides. A buffer is leased from the result that carries a picture until the client
// releases it. At most two free buffers and 40 MB stay: one 300 dpi A4 page, or two pages turned
// back and forth.
class PictureBuffers
{
public:
    static constexpr int MaxFree = 2;
    static constexpr size_t MaxFreeBytes = size_t(40) << 20;

    struct Lease
    {
        quint32 id = 0;
        uchar *data = nullptr;
        size_t capacity = 0;
        // The buffer's memfd when the client has not seen the buffer yet (it goes with the result);
        // -1 otherwise.
        int newFd = -1;
    };

    PictureBuffers() = default;
    PictureBuffers(const PictureBuffers &) = delete;
    PictureBuffers &operator=(const PictureBuffers &) = delete;
    ~PictureBuffers();

    // A free buffer of at least `size` bytes (and not much more), or a new one; `data` is null when
    // no memory could be had.
    Lease take(size_t size);
    // A buffer taken for a picture that is not sent after all.
    void giveBack(const Lease &lease);
    // The client no longer uses the buffer `id`. Returns the free buffers given up to stay within the
    // limits, which the client is to forget.
    QList<quint32> release(quint32 id);

private:
    struct Buffer
    {
        quint32 id;
        uchar *data;
        size_t capacity;
        bool leased;
        quint64 lastUse;
    };

    void drop(std::vector<Buffer>::iterator it);

    std::vector<Buffer> m_buffers;
    quint32 m_nextId = 1;
    quint64 m_uses = 0;
};
