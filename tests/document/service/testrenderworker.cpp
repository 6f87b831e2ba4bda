// folvane-render-worker-test: the rendering worker with job kinds of its own for the tests: jobs that
// hold a worker until they are cancelled (or for ever), and jobs that try, inside the locked-down
// worker, what a page that took over the engine would try. Only tests start it; the product's
// worker (folvane-render-worker) knows none of these kinds.
#include "testrenderworker.h"

#include "document/renderipc/bmpfile.h"
#include "document/renderworker/renderworker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

RenderWorker::Output withStatus(qint32 status)
{
    RenderWorker::Output output;
    output.result.status = status;
    return output;
}

// What a probe gives when the sandbox let it through: a 1 x 1 picture, which the client reports as
// a rendered page.
RenderWorker::Output letThrough(PictureBuffers &buffers)
{
    const BmpFile::Layout layout = BmpFile::Layout::of(1, 1, 24);
    const PictureBuffers::Lease lease = buffers.take(size_t(layout.pictureSize()));
    if (!lease.data)
        return withStatus(RenderWire::NothingRendered);
    std::memset(lease.data, 0xff, size_t(layout.pictureSize()));
    return RenderWorker::picture(layout, lease);
}

void sleepAMillisecond()
{
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
}

QByteArray homeFile(const char *name)
{
    const char *home = std::getenv("HOME");
    return QByteArray(home ? home : "/tmp") + '/' + name;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace TestWorkerJobs;
    using Job = RenderWire::JobMessage;
    using Flag = std::atomic<bool>;
    RenderWorker worker;
    worker.setHandler(WaitForCancel,
                      [](const Job &, const QByteArray &, const Flag &cancelled, PictureBuffers &) {
                          while (!cancelled)
                              sleepAMillisecond();
                          return withStatus(RenderWire::Cancelled);
                      });
    worker.setHandler(Hang, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &) {
        for (;;)
            sleepAMillisecond();
        return withStatus(RenderWire::NothingRendered);
    });
    worker.setHandler(
        WriteInHome, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &buffers) {
            const int fd =
                ::open(homeFile(ProbeFileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return withStatus(RenderWire::NothingRendered);
            ::write(fd, "written by a worker\n", 20);
            ::close(fd);
            return letThrough(buffers);
        });
    worker.setHandler(CreateSocket,
                      [](const Job &, const QByteArray &, const Flag &, PictureBuffers &buffers) {
                          const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                          if (fd < 0)
                              return withStatus(RenderWire::NothingRendered);
                          ::close(fd);
                          return letThrough(buffers);
                      });
    worker.setHandler(StartProgram, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &) {
        const QByteArray command = "echo started > '" + homeFile(ProbeFileName) + "'";
        ::execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char *>(nullptr));
        return withStatus(RenderWire::NothingRendered);
    });
    return worker.run(argc, argv);
}
