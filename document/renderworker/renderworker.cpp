/*
 * Runs the worker process. run() checks its arguments, ties the worker to the client, warms the
 * engine up with a built-in PDF and gathers the folders it must still read. Only then does it set
 * memory limits, Landlock rules and the system-call filter, greet the client and enter serve().
 * serve() blocks on the socket and dispatches Release, Cancel and Job messages. runJob() maps the
 * sealed PDF, calls the handler for the job kind and sends one Result, carrying any new buffer's
 * fd. While a job runs, cancelRequested() drains the socket without blocking and records cancels,
 * client loss and releases, which are applied after the job.
 */
#include "document/renderworker/renderworker.h"

#include "document/engine/pagerenderer.h"
#include "document/engine/pdfwriter.h"
#include "document/renderipc/bmpfile.h"
#include "document/renderipc/sealedmemory.h"
#include "document/renderworker/sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The client's process id from --parent, which tieToParent() compares with the actual parent.
pid_t g_parent = 0;
// /proc/meminfo, opened before the lockdown.
int g_meminfo = -1;
// Address-space cap from Sandbox::limitMemory(): use after the warm-up plus the room; 0 turns the
// cap check in roomFor() off.
quint64 g_addressSpaceLimit = 0;

// pread at offset 0 on the descriptor opened in run() gives fresh contents on each call without
// reopening the file. Returns bytes (the file gives kB), or -1 when the file is unreadable or has
// no MemAvailable line.
qint64 availableMemory()
{
    char text[4096];
    const ssize_t length = g_meminfo >= 0 ? ::pread(g_meminfo, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return -1;
    text[length] = '\0';
    const char *line = std::strstr(text, "MemAvailable:");
    // 13 is the length of "MemAvailable:"; strtoll skips the spaces before the number.
    return line ? qint64(std::strtoll(line + 13, nullptr, 10)) * 1024 : -1;
}

// A page with text in the standard fonts: rendering it once sets up the engine's fonts (fontconfig,
// FreeType) and its tables before the worker locks its files down.
QByteArray warmUpPdf()
{
    const QByteArray content = "BT /F1 12 Tf 10 80 Td (Aa) Tj /F2 12 Tf (Bb) Tj /F3 12 Tf (Cc) Tj "
                               "/F4 12 Tf (ab) Tj /F5 12 Tf (ab) Tj ET";
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << "
               "/F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 9 0 R >> >> >>";
    // The list order matches the object numbers referenced above: catalog 1, pages 2, page 3,
    // content 4, fonts 5 to 9.
    objects << pdfStream(QByteArray(), content);
    for (const char *font : {"Helvetica", "Times-Roman", "Courier", "Symbol", "ZapfDingbats"})
        objects << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /") + font + " >>";
    return pdfOfObjects(objects);
}

// Appends each string of a fontconfig list and frees the list; a null list is skipped.
void addFolders(QStringList *folders, FcStrList *list)
{
    if (!list)
        return;
    while (const FcChar8 *folder = FcStrListNext(list))
        *folders << QString::fromLocal8Bit(reinterpret_cast<const char *>(folder));
    FcStrListDone(list);
}

// Where the engine reads after the lockdown: the fonts fontconfig knows (their folders, also where
// a font is a link to elsewhere), fontconfig's caches, and Poppler's encoding and CMap data.
QStringList engineFolders()
{
    QStringList folders{QStringLiteral("/usr/share/poppler")};
    FcConfig *config = FcConfigGetCurrent();
    addFolders(&folders, FcConfigGetConfigDirs(config));
    addFolders(&folders, FcConfigGetCacheDirs(config));
    QSet<QString> fontFolders;
    if (FcFontSet *fonts = FcConfigGetFonts(config, FcSetSystem)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8 *file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            const QFileInfo info(QString::fromLocal8Bit(reinterpret_cast<const char *>(file)));
            fontFolders << info.absolutePath();
            // canonicalFilePath() resolves links and is empty for a missing file, so a linked font
            // also allows the folder of its target.
            const QString target = info.canonicalFilePath();
            if (!target.isEmpty())
                fontFolders << QFileInfo(target).absolutePath();
        }
    }
    for (const QString &folder : fontFolders)
        folders << folder;
    // The QSet only removes duplicates among font folders; this also removes overlaps with the
    // Poppler, config and cache entries.
    folders.removeDuplicates();
    return folders;
}

// Parses the argument after the first one equal to name as a decimal number. ok is set only when
// that argument is wholly a number in range; for example, "123x" or a missing value gives false.
quint64 numberAfter(int argc, char **argv, const char *name, bool *ok)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0)
            continue;
        char *end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(argv[i + 1], &end, 10);
        *ok = errno == 0 && end && *end == '\0' && end != argv[i + 1];
        return value;
    }
    *ok = false;
    return 0;
}

} // namespace

// Page rendering is the only kind registered here; a job of any other kind gets Refused in
// runJob().
RenderWorker::RenderWorker()
{
    setHandler(RenderWire::RenderPage, &RenderWorker::renderPage);
}

void RenderWorker::setHandler(quint32 kind, Handler handler)
{
    m_handlers[kind] = std::move(handler);
}

// Passes only if the request fits both the system's MemAvailable (skipped when unreadable) and the
// room left under the cap. Subtracting from the limit avoids overflowing inUse + bytes. Example:
// limit 1 GiB, 900 MiB in use, 200 MiB asked gives false.
bool RenderWorker::roomFor(quint64 bytes)
{
    const qint64 available = availableMemory();
    if (available >= 0 && bytes > quint64(available))
        return false;
    const quint64 inUse = Sandbox::addressSpaceInUse();
    return g_addressSpaceLimit == 0 || inUse == 0 ||
           (inUse < g_addressSpaceLimit && bytes <= g_addressSpaceLimit - inUse);
}

// dpi, turned and reductionFactor are left for renderPage() to set. The fd passes through so a new
// buffer's memfd travels with the result.
RenderWorker::Output RenderWorker::picture(const BmpFile::Layout &layout, const PictureBuffers::Lease &lease)
{
    Output output;
    RenderWire::ResultMessage &result = output.result;
    result.status = RenderWire::Rendered;
    result.format = quint32(layout.pictureFormat());
    result.width = layout.width;
    result.height = layout.height;
    result.bytesPerLine = layout.pictureBytesPerLine();
    result.size = quint64(layout.pictureSize());
    result.buffer = lease.id;
    result.bufferSize = lease.capacity;
    output.fd = lease.newFd;
    return output;
}

RenderWorker::Output RenderWorker::renderPage(const RenderWire::JobMessage &job, const QByteArray &pdf,
                                              const PdfEngine::StopCheck &cancelled, PictureBuffers &buffers)
{
    Output output;
    // When both fit sizes are non-negative, the job's dpi is replaced by one fitted to that box,
    // and fitDpi also sets turned.
    double dpi = job.dpi;
    bool turned = false;
    if (job.fitWidth >= 0 && job.fitHeight >= 0)
        dpi = PageRenderer::fitDpi(pdf, job.fitWidth, job.fitHeight, &turned);

    PageRenderer::Limits limits;
    limits.maxPixels = job.maxPixels;
    limits.roomFor = &RenderWorker::roomFor;
    PageRenderer::Result page =
        PageRenderer::render(pdf, dpi, job.flags & RenderWire::MonoFlag, limits, cancelled);
    const BmpFile::Layout layout = page.layout();
    PictureBuffers::Lease lease;
    // Cancellation is checked first, so a cancelled job never takes a buffer. A buffer is taken
    // only for a valid, non-null page, and a failed take (null data) counts as nothing rendered.
    if (cancelled()) {
        output.result.status = RenderWire::Cancelled;
    } else if (page.isNull() || !layout.isValid() ||
               !(lease = buffers.take(size_t(layout.pictureSize()))).data) {
        output.result.status = RenderWire::NothingRendered;
    } else {
        // Writes the picture straight into the mapping the client shares.
        BmpFile::rowsToPicture(layout, page.rows.constData(), lease.data);
        output = picture(layout, lease);
    }
    // Set for every status, after picture() may have replaced output.
    output.result.dpi = dpi;
    output.result.turned = turned;
    output.result.reductionFactor = page.reductionFactor;
    return output;
}

int RenderWorker::run(int argc, char **argv)
{
    bool parentOk = false;
    bool roomOk = false;
    g_parent = pid_t(numberAfter(argc, argv, "--parent", &parentOk));
    const quint64 room = numberAfter(argc, argv, "--address-space-room", &roomOk);
    // Rejects 0 and 1 as the parent, since the client is never init.
    if (!parentOk || !roomOk || g_parent <= 1) {
        std::fprintf(stderr, "folvane-render-worker: started by the client only\n");
        return 2;
    }
    // Exit code 2 means bad arguments; 3 means a lockdown step failed.
    if (!Sandbox::tieToParent(g_parent) || !Sandbox::dropPrivileges())
        return 3;
    // Every job allocates and frees the same large buffers (the engine's bands, the page's rows).
    // Kept in the heap they are reused; handed back to the system each time, every page of them
    // would be faulted in afresh with every job. Buffers past 32 MB still come and go.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);

    // Everything the engine opens for its own set-up happens here, before the files are locked.
    PageRenderer::render(warmUpPdf(), 72, false, PageRenderer::Limits());
    // Opened before restrictFiles(), because /proc is not among the readable folders.
    g_meminfo = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    const QStringList folders = engineFolders();

    RenderWire::HelloMessage hello;
    // Measured after the warm-up, so the room comes on top of what the warmed engine already
    // holds.
    g_addressSpaceLimit = Sandbox::limitMemory(room);
    hello.addressSpaceLimit = g_addressSpaceLimit;
    // Landlock is best effort and its ABI (0 when not applied) is only reported; a missing memory
    // cap or system-call filter ends the worker.
    hello.landlockAbi = Sandbox::restrictFiles(folders);
    // The filter comes last because setrlimit and the Landlock calls are not among the calls it
    // allows.
    if (g_addressSpaceLimit == 0 || !Sandbox::filterSystemCalls(RenderWire::WorkerSocket))
        return 3;
    hello.syscallFilter = 1;
    // The hello tells the client which protections took hold.
    if (!RenderWire::send(RenderWire::WorkerSocket, &hello, sizeof hello))
        return 3;
    return serve();
}

int RenderWorker::serve()
{
    for (;;) {
        alignas(8) char message[RenderWire::MaxMessageSize];
        int fd = -1;
        // Blocking receive, which may carry one fd.
        const qint64 size = RenderWire::receive(RenderWire::WorkerSocket, message, sizeof message, &fd, true);
        // The client closed the socket, which is a normal end.
        if (size == 0)
            return 0;
        if (size < 0 && errno == EINTR)
            continue;
        RenderWire::BufferMessage release;
        RenderWire::CancelMessage cancel;
        RenderWire::JobMessage job;
        // Release and Cancel are accepted only without an fd; with one, the message must decode as
        // a Job or the worker ends.
        if (fd < 0 && RenderWire::decode(message, size, RenderWire::Release, &release)) {
            if (!releaseBuffer(release.buffer))
                return 1;
        } else if (fd < 0 && RenderWire::decode(message, size, RenderWire::Cancel, &cancel)) {
            // The job it names has ended already.
        } else if (RenderWire::decode(message, size, RenderWire::Job, &job)) {
            if (!runJob(job, fd))
                return 1;
            // The client left during the job, so no result went out.
            if (m_clientGone)
                return 0;
        } else {
            // Not our client.
            if (fd >= 0)
                ::close(fd);
            return 1;
        }
    }
}

// Sends a Dropped message for each buffer the release evicted, so the client forgets it too; a
// failed send ends the worker.
bool RenderWorker::releaseBuffer(quint32 buffer)
{
    for (quint32 dropped : m_buffers.release(buffer)) {
        const RenderWire::BufferMessage gone{RenderWire::Dropped, dropped};
        if (!RenderWire::send(RenderWire::WorkerSocket, &gone, sizeof gone))
            return false;
    }
    return true;
}

bool RenderWorker::cancelRequested()
{
    // What the client sent since the job began, without waiting: a Cancel for this job stops it,
    // buffers it releases are taken back once the job is done, and anything else (or the client
    // gone) stops the job too and ends the worker after it.
    while (!m_cancelled) {
        alignas(8) char message[RenderWire::MaxMessageSize];
        int fd = -1;
        const qint64 size =
            RenderWire::receive(RenderWire::WorkerSocket, message, sizeof message, &fd, false);
        // Nothing more is waiting, so the job goes on.
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        RenderWire::BufferMessage release;
        RenderWire::CancelMessage cancel;
        if (size > 0 && fd < 0 && RenderWire::decode(message, size, RenderWire::Cancel, &cancel)) {
            // A Cancel naming an earlier job is ignored.
            if (cancel.id == m_currentJob)
                m_cancelled = true;
        } else if (size > 0 && fd < 0 && RenderWire::decode(message, size, RenderWire::Release, &release)) {
            // Applied in runJob() once the Result is sent, so any Dropped messages follow it.
            m_releasedDuringJob.push_back(release.buffer);
        } else {
            if (fd >= 0)
                ::close(fd);
            // Setting m_cancelled also ends the loop; size 0 means a closed socket, and anything
            // else counts as a broken protocol.
            m_cancelled = true;
            if (size == 0)
                m_clientGone = true;
            else
                m_protocolBroken = true;
        }
    }
    return m_cancelled;
}

bool RenderWorker::runJob(const RenderWire::JobMessage &job, int fd)
{
    const void *mapping = nullptr;
    QByteArray pdf;
    // A PDF is mapped only with an fd and a size that fits QByteArray's int length; otherwise the
    // handler gets an empty pdf.
    if (fd >= 0 && job.pdfSize > 0 && job.pdfSize < quint64(std::numeric_limits<int>::max())) {
        // Requiring the write seal means the client cannot change the PDF while the engine parses
        // it.
        mapping = SealedMemory::mapReadOnly(fd, size_t(job.pdfSize), true);
        if (mapping)
            pdf = QByteArray::fromRawData(static_cast<const char *>(mapping), int(job.pdfSize));
    }
    // The fd is closed right away; an existing mapping stays valid without it.
    if (fd >= 0)
        ::close(fd);

    // Set before the handler so cancelRequested() can match Cancel ids, and reset to 0 after it.
    m_currentJob = job.id;
    m_cancelled = false;
    const PdfEngine::StopCheck cancelled = [this] { return cancelRequested(); };
    Output output;
    const auto handler = m_handlers.find(job.kind);
    if (handler == m_handlers.end())
        output.result.status = RenderWire::Refused;
    else
        output = handler->second(job, pdf, cancelled, m_buffers);
    m_currentJob = 0;
    output.result.type = RenderWire::Result;
    output.result.id = job.id;

    // Nothing is sent once the protocol broke or the client left.
    const bool sent =
        !m_protocolBroken && !m_clientGone &&
        RenderWire::send(RenderWire::WorkerSocket, &output.result, sizeof output.result, output.fd);
    // The worker's copy of a new memfd is closed whether or not it was sent; PictureBuffers keeps
    // the mapping.
    if (output.fd >= 0)
        ::close(output.fd);
    // pdf wraps the mapping without a copy, so it is cleared before the munmap.
    pdf.clear();
    if (mapping)
        ::munmap(const_cast<void *>(mapping), size_t(job.pdfSize));
    bool released = true;
    // std::exchange empties the list for the next job. With the client gone, releases are skipped
    // but count as done.
    for (quint32 buffer : std::exchange(m_releasedDuringJob, {}))
        released = released && (m_clientGone || releaseBuffer(buffer));
    // A departed client is not a failure; serve() then returns 0.
    return (sent && released) || m_clientGone;
}
