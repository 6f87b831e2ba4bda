#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <type_traits>

// What the client and its rendering workers say to each other. They talk over a SOCK_SEQPACKET
// socket pair: every packet is one of the messages below, and large data travels beside it as a
// memfd passed with SCM_RIGHTS, never through the socket itself: the page's PDF, sealed, and the
// picture buffers. Nothing else passes between them: no signals, no files, no shared state.
//
// The conversation:
//   worker -> client  Hello     once, when the worker is locked down and reads jobs.
//   client -> worker  Job       with the PDF's memfd (sealed against any change), to an idle worker
//                               only: one job at a time.
//   client -> worker  Cancel    the job it names is no longer wanted. The worker looks for it before
//                               every band of the page it renders and then answers Cancelled; a
//                               Cancel for a job that has ended already is ignored. Sent at most
//                               once per job.
//   worker -> client  Result    the job in hand is done (every job gets exactly one), with a
//                               picture buffer's memfd when the buffer is new.
//   client -> worker  Release   a picture buffer is free again (any time, also during a job).
//   worker -> client  Dropped   a free picture buffer is given up; the client unmaps it.
//
// Picture buffers belong to the worker and are used again and again, so that a page's picture
// lands in memory both processes have mapped already (fresh memory costs a page fault for every
// page of it, on both sides). A result names its buffer and passes its memfd the first time only;
// the client keeps the buffer mapped and says Release when the picture in it is no longer used, and
// the worker says Dropped when it gives up a free buffer. Buffers are sealed against shrinking and
// growing, so the client's mapping stays whole.
//
// The same sealed PDF may go with many jobs (the client seals a page once and hands the same memfd
// to every rendering of it); the worker maps it read-only and unmaps it after the job.
//
// Both ends come from the same build, so the structs go over the wire as they are: fixed sizes, no
// padding (every gap is a named reserved field, zero), trivially copyable. A message is read by
// its exact size and type only. The worker is untrusted: the client checks every number a worker
// sends before it uses it and kills a worker that says anything it should not.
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
    Dropped = 5,
    // Client to worker: the job named is no longer wanted.
    Cancel = 6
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
    quint32 reserved1 = 0;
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

struct CancelMessage
{
    quint32 type = Cancel;
    quint32 reserved = 0;
    quint64 id = 0;
};

// The structs are the wire format: their sizes are part of the protocol, they have no padding, and
// they are copied in and out of packets with memcpy.
template <typename Message> constexpr bool isWireMessage()
{
    return std::is_trivially_copyable<Message>::value && std::is_standard_layout<Message>::value &&
           alignof(Message) <= 8;
}
static_assert(isWireMessage<HelloMessage>() && sizeof(HelloMessage) == 24, "Hello is 24 bytes");
static_assert(isWireMessage<JobMessage>() && sizeof(JobMessage) == 64, "Job is 64 bytes");
static_assert(isWireMessage<ResultMessage>() && sizeof(ResultMessage) == 80, "Result is 80 bytes");
static_assert(isWireMessage<BufferMessage>() && sizeof(BufferMessage) == 8, "Release/Dropped are 8 bytes");
static_assert(isWireMessage<CancelMessage>() && sizeof(CancelMessage) == 16, "Cancel is 16 bytes");
static_assert(offsetof(JobMessage, pdfSize) == 56 && offsetof(ResultMessage, size) == 56 &&
                  offsetof(ResultMessage, bufferSize) == 72,
              "no padding in the messages");
static_assert(sizeof(double) == 8 && sizeof(int) == 4, "the wire's numbers");
// The largest message either end reads.
constexpr size_t MaxMessageSize = sizeof(ResultMessage);

// The type of the message in `size` bytes at `data`; 0 when it is too short to have one.
quint32 typeOf(const void *data, qint64 size);

// Reads the message `*message` is from the `size` bytes at `data`: true when they are exactly one
// such message of type `type` (its fields still to be checked by the reader).
template <typename Message> bool decode(const void *data, qint64 size, quint32 type, Message *message)
{
    if (size != qint64(sizeof(Message)) || typeOf(data, size) != type)
        return false;
    std::memcpy(message, data, sizeof(Message));
    return true;
}

// Sends one message with `fd` (when >= 0) beside it. False when it did not go out whole.
bool send(int socket, const void *message, size_t size, int fd = -1);

// Receives one message of at most `capacity` bytes; `*fd` becomes the descriptor that came with it
// (close-on-exec), or -1. Returns the message's size, 0 when the other end is gone, or -1 with
// errno set (EAGAIN: nothing to read and `wait` false; EPROTO: truncated, or more than one
// descriptor).
qint64 receive(int socket, void *buffer, size_t capacity, int *fd, bool wait = false);

} // namespace RenderWire
