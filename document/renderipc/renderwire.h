#pragma once

#include <QtGlobal>

#include <cstddef>

// What the client and its rendering workers say to each other. They talk over a SOCK_SEQPACKET
// socket pair: every packet is one of the messages below, and large data travels beside it as a
// memfd passed with SCM_RIGHTS, never through the socket itself: the page's PDF, sealed, and the
// picture buffers.
//
// Picture buffers belong to the worker and are used again and again, so that a page's picture
// lands in memory both processes have mapped already (fresh memory costs a page fault for every
// page of it, on both sides). A result names its buffer and passes its memfd the first time only;
// the client keeps the buffer mapped and says Release when the picture in it is no longer used, and
// the worker says Dropped when it gives up a free buffer. Buffers are sealed against shrinking and
// growing, so the client's mapping stays whole.
//
// Both ends come from the same build, so the structs go over the wire as they are; the client still
// checks every number a worker sends before it uses it.
namespace RenderWire {

constexpr quint32 Version = 1;
// The worker finds its end of the socket pair here.
constexpr int WorkerSocket = 3;

enum MessageType : quint32
{
    // Worker to client, once, when it is locked down and reads jobs.
    Hello = 1,
    // Client to worker, with the PDF's memfd.
    Job = 2,
    // Worker to client, with a picture buffer's memfd when the buffer is new.
    Result = 3,
    // Client to worker: a picture buffer is free again.
    Release = 4,
    // Worker to client: a free picture buffer is given up; the client unmaps it.
    Dropped = 5
};

// What a job asks for. The product's worker knows RenderPage only; kinds from FirstTestKind on
// exist only in test builds of the worker.
enum JobKind : quint32
{
    RenderPage = 1,
    FirstTestKind = 1000
};

enum JobFlags : quint32
{
    MonoFlag = 1
};

enum ResultStatus : qint32
{
    Rendered = 0,
    // The PDF could not be read or no resolution above 1 dpi could be rendered.
    NothingRendered = 1,
    // The client asked the worker to stop this job.
    Cancelled = 2,
    // The worker does not do jobs of that kind, or the job was malformed.
    Refused = 3
};

struct HelloMessage
{
    quint32 type = Hello;
    quint32 version = Version;
    // What the worker's sandbox could put in place, for the client's log.
    qint32 landlockAbi = 0;
    quint32 syscallFilter = 0;
    quint64 addressSpaceLimit = 0;
};

struct JobMessage
{
    quint32 type = Job;
    quint32 kind = RenderPage;
    quint64 id = 0;
    // The resolution; ignored when a fitting box is given.
    double dpi = 0;
    // A box in pixels the page is fitted into (a landscape page turns it), when both are >= 0.
    double fitWidth = -1;
    double fitHeight = -1;
    qint64 maxPixels = 0;
    quint32 flags = 0;
    quint32 reserved = 0;
    quint64 pdfSize = 0;
};

struct ResultMessage
{
    quint32 type = Result;
    qint32 status = NothingRendered;
    quint64 id = 0;
    double reductionFactor = 1;
    // The resolution asked for (fitted when the job gave a box); the picture's is dpi / reduction.
    double dpi = 0;
    // The fitting box was turned for a landscape page.
    quint32 turned = 0;
    // BmpFile::PictureFormat of the picture at the start of the buffer.
    quint32 format = 0;
    qint32 width = 0;
    qint32 height = 0;
    qint32 bytesPerLine = 0;
    // The picture's bytes.
    quint64 size = 0;
    // The picture buffer and its size (its memfd comes with the first result that names it).
    quint32 buffer = 0;
    quint32 reserved = 0;
    quint64 bufferSize = 0;
};

struct BufferMessage
{
    quint32 type = Release;
    quint32 buffer = 0;
};

// Sends one message with `fd` (when >= 0) beside it. False when it did not go out whole.
bool send(int socket, const void *message, size_t size, int fd = -1);

// Receives one message of at most `capacity` bytes; `*fd` becomes the descriptor that came with it
// (close-on-exec), or -1. Returns the message's size, 0 when the other end is gone, or -1 with
// errno set (EAGAIN: nothing to read and `wait` false; EPROTO: truncated, or more than one
// descriptor).
qint64 receive(int socket, void *buffer, size_t capacity, int *fd, bool wait = false);

} // namespace RenderWire
