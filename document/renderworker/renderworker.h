#pragma once

#include "document/renderipc/renderwire.h"
#include "document/renderworker/picturebuffers.h"

#include "document/engine/pdfrenderer.h"
#include "document/renderipc/bmpfile.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

// A rendering worker: the process the client starts (one per core) to parse and render page PDFs
// from the store away from its own memory. The worker warms the engine up, locks itself down
// (Sandbox) and only then reads jobs from the client, one at a time, each with its PDF in a sealed
// memfd; every picture goes back in a sealed memfd. It keeps nothing from one job to the next, so
// the client may kill and replace it at any time.
//
// The product's worker does page renderings only. A test build adds its own job kinds through
// setHandler(); the product never contains them.
class RenderWorker
{
public:
    struct Output
    {
        RenderWire::ResultMessage result;
        // The new picture buffer's memfd (PictureBuffers::Lease::newFd), or -1. Closed by the worker
        // once sent.
        int fd = -1;
    };
    // Runs one job; a picture goes into a buffer taken from `buffers`. `cancelled()` turns true when
    // the client no longer wants the result (it reads the client's Cancel from the socket: ask it
    // now and then, not in a tight loop).
    using Handler = std::function<Output(const RenderWire::JobMessage &job, const QByteArray &pdf,
                                         const PdfEngine::StopCheck &cancelled, PictureBuffers &buffers)>;

    RenderWorker();

    void setHandler(quint32 kind, Handler handler);

    // The worker's main(): arguments "--parent PID" and "--address-space-room BYTES". Returns the
    // exit code; 0 when the client closed the socket.
    int run(int argc, char **argv);

    // The page rendering job.
    static Output renderPage(const RenderWire::JobMessage &job, const QByteArray &pdf,
                             const PdfEngine::StopCheck &cancelled, PictureBuffers &buffers);
    // The result of a picture put into `lease`.
    static Output picture(const BmpFile::Layout &layout, const PictureBuffers::Lease &lease);
    // Whether `bytes` more memory can be had now: within the memory the system has available and
    // within the worker's address-space limit.
    static bool roomFor(quint64 bytes);

private:
    int serve();
    bool runJob(const RenderWire::JobMessage &job, int fd);
    bool cancelRequested();
    bool releaseBuffer(quint32 buffer);

    std::map<quint32, Handler> m_handlers;
    PictureBuffers m_buffers;
    // The job in hand (0: none) and what the client said while it ran.
    quint64 m_currentJob = 0;
    bool m_cancelled = false;
    bool m_clientGone = false;
    bool m_protocolBroken = false;
    std::vector<quint32> m_releasedDuringJob;
};
