// The client's end of a rendering worker, fed by a hostile worker: the input is a script of what the
// worker says and what the client does in between. The worker runs the PDF engine on data from the
// network, so any message, descriptor or order of messages may come from it.
//
// Each step starts with an opcode byte:
//   0  the worker sends a message: a length byte, then that many bytes
//   1  the same with a memfd beside it: a byte (low four bits: 4 KiB pages less one; bit 4: sealed
//      against resizing; bit 5: sealed against writing; bit 6: a pipe instead), a fill byte, then
//      the message as in 0
//   2  the client hands an idle worker a job: four bytes of its pixel cap
//   3  the client cancels the job in hand
//   4  the client drops the oldest picture it holds (all of them when the next byte is odd)
// After each step the client's event loop runs once, and what the client sent is read and thrown
// away, as a worker would.

#include "document/renderipc/renderwire.h"
#include "document/renderipc/sealedmemory.h"
#include "document/service/renderedpage.h"
#include "document/service/renderworkerprocess.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QCoreApplication *application()
{
    static int argc = 1;
    static char name[] = "fuzz_workerloop";
    static char *argv[] = {name, nullptr};
    static auto *app = [] {
        auto *created = new QCoreApplication(argc, argv);
        // Each killed worker would say so on stderr.
        QLoggingCategory::setFilterRules(QStringLiteral("folvane.render.worker.warning=false"));
        return created;
    }();
    return app;
}

class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Up to `count` bytes; fewer at the end.
    size_t bytes(void *out, size_t count)
    {
        const size_t n = std::min(count, m_size - m_at);
        std::memcpy(out, m_data + m_at, n);
        m_at += n;
        return n;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

int memoryFile(uint8_t shape, uint8_t fill)
{
    if (shape & 0x40) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return -1;
        ::close(pipe[1]);
        return pipe[0];
    }
    const size_t size = (size_t(shape & 0x0f) + 1) * 4096;
    const int fd = ::memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        return -1;
    }
    if (void *mapping = ::mmap(nullptr, size, PROT_WRITE, MAP_SHARED, fd, 0); mapping != MAP_FAILED) {
        std::memset(mapping, fill, size);
        ::munmap(mapping, size);
    }
    int seals = 0;
    if (shape & 0x10)
        seals |= F_SEAL_SHRINK | F_SEAL_GROW;
    if (shape & 0x20)
        seals |= F_SEAL_WRITE;
    if (seals)
        ::fcntl(fd, F_ADD_SEALS, seals);
    return fd;
}

// Reads and throws away what the client sent, as a worker would.
void drain(int socket)
{
    alignas(8) char buffer[RenderWire::MaxMessageSize + 8];
    for (;;) {
        int fd = -1;
        if (RenderWire::receive(socket, buffer, sizeof buffer, &fd) <= 0)
            return;
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return 0;
    const int worker = pair[1];
    std::deque<RenderedPage> held;
    qint64 maxPixels = 0;
    {
        RenderWorkerProcess process;
        if (!process.adopt(pair[0]))
            std::abort();
        bool gone = false;
        QObject::connect(&process, &RenderWorkerProcess::gone, [&gone] {
            if (gone)
                std::abort();
            gone = true;
        });
        QObject::connect(&process, &RenderWorkerProcess::finished,
                         [&](const RenderWire::ResultMessage &result, const RenderedPage &page) {
                             if (gone || (result.status == RenderWire::Rendered) == page.isNull())
                                 std::abort();
                             if (page.isNull())
                                 return;
                             const QImage picture = page.picture();
                             if (qint64(picture.width()) * picture.height() > maxPixels)
                                 std::abort();
                             // Every byte of the picture is readable.
                             picture.pixel(picture.width() - 1, picture.height() - 1);
                             held.push_back(page);
                         });

        Input input(data, size);
        quint64 nextJob = 1;
        int steps = 0;
        while (!input.atEnd() && ++steps <= 64) {
            const uint8_t op = input.byte() % 5;
            if (op <= 1) {
                int fd = -1;
                if (op == 1) {
                    const uint8_t shape = input.byte();
                    fd = memoryFile(shape, input.byte());
                }
                alignas(8) char message[256];
                const size_t length = input.bytes(message, input.byte());
                RenderWire::send(worker, message, length, fd);
                if (fd >= 0)
                    ::close(fd);
            } else if (op == 2) {
                qint32 cap = 0;
                input.bytes(&cap, sizeof cap);
                RenderWire::JobMessage job;
                job.id = nextJob++;
                job.dpi = 72;
                job.maxPixels = cap;
                const char pdf[] = "%PDF-1.4\n";
                const int pdfFd = SealedMemory::createCopy("page", pdf, sizeof pdf - 1);
                job.pdfSize = sizeof pdf - 1;
                if (process.send(job, pdfFd))
                    maxPixels = cap;
                if (pdfFd >= 0)
                    ::close(pdfFd);
            } else if (op == 3) {
                process.cancel();
            } else if (!held.empty()) {
                if (input.byte() & 1)
                    held.clear();
                else
                    held.pop_front();
            }
            QCoreApplication::processEvents();
            drain(worker);
        }
        // Pictures may outlive the process object.
        if (!held.empty())
            held.pop_back();
    }
    held.clear();
    ::close(worker);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
