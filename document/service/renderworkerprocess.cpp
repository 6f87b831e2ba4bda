/*
 * Runs the client side of one rendering worker: it spawns the worker program with one end of a
 * SOCK_SEQPACKET pair on the fixed worker descriptor, then moves through NotStarted, Starting,
 * Idle and Busy to Gone as socket notifications arrive. readMessages drains the socket: a Hello
 * makes the worker Idle, a Result while Busy goes through takeResult, and a Dropped message
 * retires a buffer that is not leased. takeResult maps a new sealed picture buffer or reuses a
 * known one, and leases it until the page's release callback sends Release back. Any other
 * message, and any failed send, goes through protocolError, which kills the process. The end is
 * seen through a pidfd where there is one, or else as the socket reading zero; processEnded closes
 * the socket, reaps without blocking and emits gone once.
 */
#include "document/service/renderworkerprocess.h"

#include "document/renderipc/sealedmemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

Q_LOGGING_CATEGORY(lcRenderWorker, "folvane.render.worker", QtInfoMsg)

namespace {

// Steady-clock milliseconds, so a change of wall-clock time cannot skew the measured start-up
// delay.
qint64 now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives a descriptor that turns readable once the process ends, or -1 when the call is unknown at
// build time or fails; callers then fall back on the socket closing.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// Reaps a killed worker once it has ended, without anyone waiting for it. Where the kernel has no
// process descriptors, a worker that has not ended yet is reaped by the system when the client ends.
void reapLater(pid_t pid, int pidFd)
{
    // The process is already reaped, waitpid failed, there is no descriptor, or no application
    // exists to own a notifier: the descriptor is only closed.
    if (::waitpid(pid, nullptr, WNOHANG) != 0 || pidFd < 0 || !QCoreApplication::instance()) {
        if (pidFd >= 0)
            ::close(pidFd);
        return;
    }
    // Parented to the application, because the RenderWorkerProcess calling this is being
    // destroyed; the lambda therefore captures only values.
    auto *notifier = new QSocketNotifier(pidFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, pidFd] {
        ::waitpid(pid, nullptr, WNOHANG);
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(pidFd);
    });
}

// A status of -1 is the not-yet-reaped value that m_exitStatus starts with.
QString describe(int status)
{
    if (status < 0)
        return QStringLiteral("still ending");
    if (WIFSIGNALED(status))
        return QStringLiteral("ended by signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QLatin1String(strsignal(WTERMSIG(status))));
    return QStringLiteral("exited with code %1").arg(WEXITSTATUS(status));
}

} // namespace

// Where pictures that go away find this object (they may outlive it).
struct RenderWorkerProcess::ReleaseLine
{
    RenderWorkerProcess *process;
};

RenderWorkerProcess::RenderWorkerProcess(QObject *parent)
    : QObject(parent), m_releaseLine(std::make_shared<ReleaseLine>(ReleaseLine{this}))
{
}

RenderWorkerProcess::~RenderWorkerProcess()
{
    // Pictures that are still alive then find a null process, and their release does not touch a
    // closed socket.
    m_releaseLine->process = nullptr;
    delete m_socketNotifier;
    delete m_exitNotifier;
    if (m_socket >= 0)
        ::close(m_socket);
    // Not reaped yet: the pidfd goes to reapLater, which now owns it, so it is set to -1 to keep
    // the close below from closing it a second time.
    if (m_pid > 0 && m_exitStatus < 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        reapLater(pid_t(m_pid), m_pidFd);
        m_pidFd = -1;
    }
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

bool RenderWorkerProcess::start(const QString &program, const QStringList &arguments)
{
    // Each object starts or adopts one worker at most.
    if (m_state != State::NotStarted)
        return false;
    int pair[2];
    // SEQPACKET keeps message boundaries, so each receive returns exactly one message; CLOEXEC
    // keeps both ends out of other children.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    int workerEnd = pair[1];
    if (workerEnd == RenderWire::WorkerSocket) {
        // dup2 onto itself would keep close-on-exec: the worker would find nothing there.
        workerEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, RenderWire::WorkerSocket + 1);
        ::close(pair[1]);
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The worker's descriptor 0 reads from /dev/null rather than from the client's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, workerEnd, RenderWire::WorkerSocket);
    // Nothing else of the client's reaches the worker.
    posix_spawn_file_actions_addclosefrom_np(&actions, RenderWire::WorkerSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An empty mask stops the worker from inheriting signals the client blocks, and the listed
    // signals go back to their default action whatever handlers or ignores the client set.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGUSR1, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The client's pid goes before the caller's arguments, after --parent.
    std::vector<QByteArray> words{QFile::encodeName(program), "--parent", QByteArray::number(::getpid())};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    // argv points into the buffers of `words`, so `words` must outlive posix_spawn.
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno.
    const int error = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(workerEnd);
    if (error != 0) {
        ::close(pair[0]);
        qCWarning(lcRenderWorker).noquote()
            << "cannot start" << program << ":" << QString::fromLocal8Bit(strerror(error));
        return false;
    }

    // m_pid is set before the pidfd is opened; adopt leaves it at 0, which later tells kill and
    // processEnded that there is no process.
    m_pid = pid;
    // Starting and the start time begin here; the Hello that ends Starting arrives on this socket.
    listen(pair[0]);
    m_pidFd = openPidFd(pid);
    if (m_pidFd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, [this] {
            // A last result may still be on its way through the socket.
            if (m_state != State::Gone)
                readMessages();
            processEnded();
        });
    }
    return true;
}

bool RenderWorkerProcess::adopt(int socket)
{
    if (m_state != State::NotStarted || socket < 0)
        return false;
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    listen(socket);
    return true;
}

void RenderWorkerProcess::listen(int socket)
{
    m_socket = socket;
    m_startedAt = now();
    m_state = State::Starting;
    m_socketNotifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_socketNotifier, &QSocketNotifier::activated, this, &RenderWorkerProcess::readMessages);
}

bool RenderWorkerProcess::send(const RenderWire::JobMessage &job, int pdfFd)
{
    // Only an Idle worker takes a job; in any other state this returns false without killing it.
    if (m_state != State::Idle)
        return false;
    // The job is kept so that the result's id and maxPixels can be checked against it.
    m_job = job;
    m_cancelSent = false;
    if (!RenderWire::send(m_socket, &job, sizeof job, pdfFd)) {
        protocolError("did not take a job");
        return false;
    }
    m_state = State::Busy;
    return true;
}

void RenderWorkerProcess::cancel()
{
    // At most one Cancel per job, since send clears m_cancelSent.
    if (m_state != State::Busy || m_cancelSent)
        return;
    m_cancelSent = true;
    RenderWire::CancelMessage cancel;
    cancel.id = m_job.id;
    if (!RenderWire::send(m_socket, &cancel, sizeof cancel))
        protocolError("did not take a cancel");
}

void RenderWorkerProcess::kill()
{
    // There is nothing to kill before a start, or once the process has been reaped.
    if (m_state == State::NotStarted || m_exitStatus >= 0)
        return;
    // An adopted peer has no process (and kill(0) would hit the client's whole process group).
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGKILL);
    // In Gone, readMessages drops whatever still arrives instead of handling it.
    if (m_state != State::Gone) {
        m_state = State::Gone;
        if (m_socketNotifier)
            m_socketNotifier->setEnabled(false);
    }
    // Without a process descriptor the end is seen as the socket closing.
    if (m_pidFd < 0 && m_socketNotifier)
        m_socketNotifier->setEnabled(true);
}

void RenderWorkerProcess::protocolError(const char *what)
{
    // Every breach ends in the kill; gone() follows later, from processEnded.
    qCWarning(lcRenderWorker) << "rendering worker" << m_pid << "killed:" << what;
    kill();
}

void RenderWorkerProcess::readMessages()
{
    // A slot connected to ready or finished may delete this object; the QPointer ends the loop
    // then.
    QPointer<RenderWorkerProcess> self(this);
    while (self && m_socket >= 0) {
        // Room for more than the largest message, so that a longer one is seen as such.
        alignas(8) char buffer[RenderWire::MaxMessageSize + 8];
        int fd = -1;
        const qint64 size = RenderWire::receive(m_socket, buffer, sizeof buffer, &fd);
        // EAGAIN means the non-blocking socket is drained; any other error counts as a protocol
        // breach.
        if (size < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                protocolError("unreadable message");
            return;
        }
        // A zero-byte read on a SEQPACKET socket means the peer closed its end.
        if (size == 0) {
            processEnded();
            return;
        }
        if (m_state == State::Gone) {
            // Killed: whatever it still says goes unread.
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        RenderWire::HelloMessage hello;
        RenderWire::ResultMessage result;
        RenderWire::BufferMessage dropped;
        // Hello is only accepted while Starting and without a descriptor, Result only while Busy,
        // and Dropped in any live state without a descriptor.
        if (m_state == State::Starting && fd < 0 &&
            RenderWire::decode(buffer, size, RenderWire::Hello, &hello)) {
            if (hello.version != RenderWire::Version) {
                protocolError("speaks another version");
                return;
            }
            m_state = State::Idle;
            m_startMs = now() - m_startedAt;
            qCDebug(lcRenderWorker,
                    "rendering worker %lld ready after %lld ms (Landlock ABI %d, address space "
                    "limit %llu MB)",
                    m_pid, m_startMs, hello.landlockAbi, hello.addressSpaceLimit >> 20);
            emit ready();
            continue;
        }
        if (m_state == State::Busy && RenderWire::decode(buffer, size, RenderWire::Result, &result)) {
            if (!takeResult(result, fd))
                return;
            continue;
        }
        if (fd < 0 && RenderWire::decode(buffer, size, RenderWire::Dropped, &dropped)) {
            // Refused when the buffer is still leased, or when erase finds no such id.
            if (m_leased.count(dropped.buffer) || !m_buffers.erase(dropped.buffer)) {
                protocolError("dropped a buffer in use or unknown");
                return;
            }
            continue;
        }
        // Any message that matched none of the cases above, including a valid one in the wrong
        // state.
        if (fd >= 0)
            ::close(fd);
        protocolError("unexpected message");
        return;
    }
}

bool RenderWorkerProcess::takeResult(const RenderWire::ResultMessage &result, int fd)
{
    // The result must carry the id of the job in hand.
    if (result.id != m_job.id) {
        if (fd >= 0)
            ::close(fd);
        protocolError("answered another job");
        return false;
    }
    RenderedPage page;
    if (result.status == RenderWire::Rendered) {
        std::shared_ptr<const MappedBuffer> pictureBuffer;
        // A buffer holds at most the largest picture (and a little rounding).
        const quint64 largest = quint64(qMax<qint64>(0, m_job.maxPixels)) * 4 + (quint64(1) << 20);
        if (fd >= 0) {
            // A descriptor means a new buffer: its id must be unused, its size nonzero and within
            // the bound, and the mapping must succeed. The descriptor is closed in every case,
            // because the mapping stays valid without it.
            const void *mapping =
                m_buffers.count(result.buffer) || result.bufferSize == 0 || result.bufferSize > largest
                    ? nullptr
                    : SealedMemory::mapReadOnly(fd, size_t(result.bufferSize), false);
            ::close(fd);
            if (!mapping) {
                protocolError("new picture buffer not sealed, of another size, or known already");
                return false;
            }
            pictureBuffer = std::make_shared<MappedBuffer>(mapping, size_t(result.bufferSize));
            m_buffers[result.buffer] = pictureBuffer;
        } else {
            // With no descriptor, the worker reuses a buffer it sent before; that buffer must be
            // known, of the same size and not leased.
            const auto known = m_buffers.find(result.buffer);
            if (known == m_buffers.end() || known->second->size != result.bufferSize ||
                m_leased.count(result.buffer)) {
                protocolError("picture in a buffer unknown or still in use");
                return false;
            }
            pictureBuffer = known->second;
        }
        // The callback may run after this object is gone: the weak line, together with the null
        // the destructor leaves in it, makes it do nothing then.
        const std::weak_ptr<ReleaseLine> line = m_releaseLine;
        const quint32 id = result.buffer;
        // Leased from here; a one-bit picture, copied for its colour table, gives it back at once.
        m_leased.insert(id);
        const char *why = nullptr;
        page = RenderedPage::fromWorker(
            result, pictureBuffer,
            [line, id] {
                if (const std::shared_ptr<ReleaseLine> alive = line.lock()) {
                    if (alive->process)
                        alive->process->releaseBuffer(id);
                }
            },
            m_job.maxPixels, &why);
        // A null page counts as a breach, reported with the reason fromWorker gave.
        if (page.isNull()) {
            protocolError(why);
            return false;
        }
    } else if (fd >= 0 || result.status < RenderWire::Rendered || result.status > RenderWire::Refused) {
        if (fd >= 0)
            ::close(fd);
        protocolError("malformed result");
        return false;
    }
    // The worker is Idle before the signal goes out, so a slot can send the next job at once.
    m_state = State::Idle;
    QPointer<RenderWorkerProcess> self(this);
    emit finished(result, page);
    // False when a slot deleted this object, so that readMessages stops at once.
    return bool(self);
}

void RenderWorkerProcess::releaseBuffer(quint32 buffer)
{
    // erase returns 0 for an id that is not leased, so a repeated release sends nothing; after
    // Gone the lease is still cleared, but no message is sent.
    if (!m_leased.erase(buffer) || m_state == State::Gone || m_socket < 0)
        return;
    const RenderWire::BufferMessage release{RenderWire::Release, buffer};
    if (!RenderWire::send(m_socket, &release, sizeof release))
        protocolError("did not take a buffer back");
}

void RenderWorkerProcess::processEnded()
{
    // Once the process is reaped, later calls do nothing.
    if (m_exitStatus >= 0)
        return;
    // An open socket means gone() has not been emitted yet; a later call, say from the pidfd after
    // the socket closed, only tries to reap.
    const bool first = m_socket >= 0;
    // The notifiers may be the ones calling: they go from the event loop.
    if (m_socket >= 0) {
        m_socketNotifier->setEnabled(false);
        m_socketNotifier->deleteLater();
        m_socketNotifier = nullptr;
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_state != State::Gone) {
        // The worker closed its end: it is ending, or no longer ours.
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGKILL);
        m_state = State::Gone;
    }
    int status = 0;
    // WNOHANG: a process that has not ended yet leaves m_exitStatus at -1, and the pidfd notifier
    // calls again when it ends; without a pidfd, the destructor hands it to reapLater.
    if (m_pid > 0 && ::waitpid(pid_t(m_pid), &status, WNOHANG) == pid_t(m_pid)) {
        m_exitStatus = status;
        if (m_exitNotifier) {
            m_exitNotifier->setEnabled(false);
            m_exitNotifier->deleteLater();
            m_exitNotifier = nullptr;
        }
        if (m_pidFd >= 0)
            ::close(m_pidFd);
        m_pidFd = -1;
    }
    if (first) {
        qCDebug(lcRenderWorker).noquote() << "rendering worker" << m_pid << describe(m_exitStatus);
        emit gone();
    }
}
