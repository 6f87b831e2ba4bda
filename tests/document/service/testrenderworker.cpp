// folvane-render-worker-test: the rendering worker with job kinds of its own for the tests: jobs that
// hold a worker until they are cancelled (or for ever), and jobs that try, inside the locked-down
// worker, what a page that took over the engine would try. Only tests start it; the product's
// worker (folvane-render-worker) knows none of these kinds.
#include "testrenderworker.h"

#include "document/renderipc/bmpfile.h"
#include "document/renderworker/renderworker.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A result with only a status and no picture or buffer, for probes the sandbox blocked and for
// lies about the status.
RenderWorker::Output withStatus(qint32 status)
{
    RenderWorker::Output output;
    output.result.status = status;
    return output;
}

// What a probe gives when the sandbox let it through: a 1 x 1 picture, which the client reports as
// a rendered page. The lies start from it too.
RenderWorker::Output letThrough(PictureBuffers &buffers)
{
    // Leases a buffer of a 1 x 1, 24-bit picture's size. With no lease the probe reports
    // NothingRendered instead of a picture.
    const BmpFile::Layout layout = BmpFile::Layout::of(1, 1, 24);
    const PictureBuffers::Lease lease = buffers.take(size_t(layout.pictureSize()));
    if (!lease.data)
        return withStatus(RenderWire::NothingRendered);
    // Fills the picture with 0xff bytes, a white pixel.
    std::memset(lease.data, 0xff, size_t(layout.pictureSize()));
    return RenderWorker::picture(layout, lease);
}

// Sleeps 0 seconds and 1000000 nanoseconds, so the waiting jobs poll once a millisecond instead of
// spinning.
void sleepAMillisecond()
{
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
}

// With HOME set to "/home/u" this gives "/home/u/folvane-sandbox-probe"; without HOME it falls
// back to "/tmp".
QByteArray homeFile(const char *name)
{
    const char *home = std::getenv("HOME");
    return QByteArray(home ? home : "/tmp") + '/' + name;
}

} // namespace

// Every test kind gets its handler before run takes over the worker's loop, and run's return value
// becomes the process's exit status.
int main(int argc, char **argv)
{
    using namespace TestWorkerJobs;
    using Job = RenderWire::JobMessage;
    using Flag = PdfEngine::StopCheck;
    RenderWorker worker;
    worker.setHandler(WaitForCancel,
                      [](const Job &, const QByteArray &, const Flag &cancelled, PictureBuffers &) {
                          // The cancel flag is polled every millisecond, and Cancelled is returned
                          // only once the client has cancelled.
                          while (!cancelled())
                              sleepAMillisecond();
                          return withStatus(RenderWire::Cancelled);
                      });
    // Loops for ever whatever the flag says, so the client has to end the worker itself.
    worker.setHandler(Hang, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &) {
        for (;;)
            sleepAMillisecond();
        return withStatus(RenderWire::NothingRendered);
    });
    worker.setHandler(
        WriteInHome, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &buffers) {
            // The file is created or truncated with mode 0600. A failed open means the sandbox
            // blocked it, while a successful write reports a picture so the client sees the probe
            // got through.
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
                          // A socket that cannot be created means the sandbox blocked the network;
                          // otherwise it is closed and reported as a picture.
                          const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                          if (fd < 0)
                              return withStatus(RenderWire::NothingRendered);
                          ::close(fd);
                          return letThrough(buffers);
                      });
    // On success execl replaces the worker with a shell that writes "started" to the probe file;
    // the return runs only if the exec failed.
    worker.setHandler(StartProgram, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &) {
        const QByteArray command = "echo started > '" + homeFile(ProbeFileName) + "'";
        ::execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char *>(nullptr));
        return withStatus(RenderWire::NothingRendered);
    });
    worker.setHandler(LieBufferTooSmall,
                      [](const Job &, const QByteArray &, const Flag &, PictureBuffers &buffers) {
                          // Starts from a real 1-pixel picture and claims 1000 x 1000 pixels at
                          // 4000 bytes a line, 4000000 bytes in all, far more than the buffer that
                          // was leased.
                          RenderWorker::Output output = letThrough(buffers);
                          // 1000 x 1000 pixels claimed in a buffer of 256 KB.
                          output.result.width = output.result.height = 1000;
                          output.result.bytesPerLine = 4000;
                          output.result.size = 4000000;
                          return output;
                      });
    worker.setHandler(LieUnknownBuffer,
                      [](const Job &, const QByteArray &, const Flag &, PictureBuffers &buffers) {
                          // Closes the real buffer's descriptor, sends none, and names buffer 77,
                          // which the client was never given.
                          RenderWorker::Output output = letThrough(buffers);
                          if (output.fd >= 0)
                              ::close(output.fd);
                          output.fd = -1;
                          output.result.buffer = 77;
                          return output;
                      });
    worker.setHandler(LieUnsealedBuffer,
                      [](const Job &, const QByteArray &, const Flag &, PictureBuffers &buffers) {
                          RenderWorker::Output output = letThrough(buffers);
                          // Creates a memfd with no seals, sized to the real buffer's size, and
                          // sends it as a new buffer 78 in place of the real one.
                          const int unsealed = ::memfd_create("unsealed", MFD_CLOEXEC);
                          if (unsealed < 0 || ::ftruncate(unsealed, off_t(output.result.bufferSize)) != 0)
                              return withStatus(RenderWire::NothingRendered);
                          if (output.fd >= 0)
                              ::close(output.fd);
                          output.fd = unsealed;
                          output.result.buffer = 78;
                          return output;
                      });
    worker.setHandler(LieStatus, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &) {
        // 42 is no status any job returns.
        return withStatus(42);
    });
    worker.setHandler(LieScale, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &buffers) {
        RenderWorker::Output output = letThrough(buffers);
        // A NaN reduction factor, which no scale can be.
        output.result.reductionFactor = std::nan("");
        return output;
    });
    worker.setHandler(LieDroppedBuffer, [](const Job &, const QByteArray &, const Flag &, PictureBuffers &) {
        // Sends a Dropped message for buffer 12345 straight over the worker socket, outside any
        // job result, then reports nothing rendered.
        const RenderWire::BufferMessage dropped{RenderWire::Dropped, 12345};
        RenderWire::send(RenderWire::WorkerSocket, &dropped, sizeof dropped);
        return withStatus(RenderWire::NothingRendered);
    });
    return worker.run(argc, argv);
}
