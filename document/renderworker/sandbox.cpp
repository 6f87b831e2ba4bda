#include "document/renderworker/sandbox.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Landlock rights newer than the system's headers; the kernel is asked which it knows.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

#if defined(__SANITIZE_ADDRESS__)
#define FOLVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FOLVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace Sandbox {

namespace {

// The ruleset attribute as of Landlock ABI 6; older kernels are given the part they know.
struct RulesetAttributes
{
    quint64 handledAccessFs = 0;
    quint64 handledAccessNet = 0;
    quint64 scoped = 0;
};

constexpr quint64 ReadAccess = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

quint64 fileRightsOf(int abi)
{
    quint64 rights =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
        LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
        LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
        LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
        LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5)
        rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

int landlockAbi()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? int(abi) : 0;
}

bool addReadableFolder(int ruleset, const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0)
        return false;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = ReadAccess;
    rule.parent_fd = fd;
    const long added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    ::close(fd);
    return added == 0;
}

} // namespace

bool tieToParent(pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return false;
    // The client may have ended before the line above: then nobody would send the signal.
    return ::getppid() == parent;
}

bool dropPrivileges()
{
    const rlimit noCore{0, 0};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_DUMPABLE, 0) == 0 &&
           ::setrlimit(RLIMIT_CORE, &noCore) == 0;
}

quint64 addressSpaceInUse()
{
    // Opened once, before the worker locks its files down; read again for every job.
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t length = statm >= 0 ? ::pread(statm, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return 0;
    text[length] = '\0';
    return quint64(std::strtoull(text, nullptr, 10)) * quint64(::sysconf(_SC_PAGESIZE));
}

quint64 limitMemory(quint64 room)
{
    const quint64 inUse = addressSpaceInUse();
    if (inUse == 0)
        return 0;
    const rlimit addressSpace{rlim_t(inUse + room), rlim_t(inUse + room)};
    // A picture never needs a file larger than the room; the files are the pictures' memfds.
    const rlimit fileSize{rlim_t(room), rlim_t(room)};
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 0;
#ifndef FOLVANE_ADDRESS_SANITIZER
    if (::setrlimit(RLIMIT_AS, &addressSpace) != 0)
        return 0;
#else
    // AddressSanitizer maps its shadow memory and keeps freed blocks in quarantine for a while, so
    // a hard cap on the address space ends the worker at random. Under the sanitizer only the
    // worker's own check of the room before each picture holds (the limit returned below).
    Q_UNUSED(addressSpace);
#endif
    return inUse + room;
}

int restrictFiles(const QStringList &readableFolders)
{
    const int abi = landlockAbi();
    if (abi <= 0)
        return 0;
    RulesetAttributes attributes;
    attributes.handledAccessFs = fileRightsOf(abi);
    size_t size = sizeof(quint64);
    if (abi >= 4) {
        attributes.handledAccessNet = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
        size = 2 * sizeof(quint64);
    }
    if (abi >= 6) {
        attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
        size = 3 * sizeof(quint64);
    }
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0)
        return 0;
    for (const QString &folder : readableFolders)
        addReadableFolder(ruleset, folder);
    const bool restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return restricted ? abi : 0;
}

bool filterSystemCalls(int socket)
{
    // Reading the PDF, fonts and the engine's data files (Landlock decides where).
    static const int Reading[] = {SCMP_SYS(read),       SCMP_SYS(pread64),  SCMP_SYS(readv),
                                  SCMP_SYS(lseek),      SCMP_SYS(close),    SCMP_SYS(fstat),
                                  SCMP_SYS(newfstatat), SCMP_SYS(statx),    SCMP_SYS(stat),
                                  SCMP_SYS(lstat),      SCMP_SYS(access),   SCMP_SYS(faccessat),
                                  SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
                                  SCMP_SYS(getdents64), SCMP_SYS(fcntl)};
    // Memory (mmap and mprotect below, never executable). Pictures go into memfds the worker
    // creates, fills and seals.
    static const int Memory[] = {SCMP_SYS(munmap),  SCMP_SYS(mremap),       SCMP_SYS(brk),
                                 SCMP_SYS(madvise), SCMP_SYS(memfd_create), SCMP_SYS(ftruncate)};
    // The process itself: ending, signal handling (abort()), clocks,
    // the C library's locks and random numbers.
    static const int Process[] = {SCMP_SYS(exit),          SCMP_SYS(exit_group),
                                  SCMP_SYS(rt_sigreturn),  SCMP_SYS(rt_sigprocmask),
                                  SCMP_SYS(rt_sigaction),  SCMP_SYS(restart_syscall),
                                  SCMP_SYS(getpid),        SCMP_SYS(gettid),
                                  SCMP_SYS(getuid),        SCMP_SYS(geteuid),
                                  SCMP_SYS(getgid),        SCMP_SYS(getegid),
                                  SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
                                  SCMP_SYS(gettimeofday),  SCMP_SYS(clock_nanosleep),
                                  SCMP_SYS(nanosleep),     SCMP_SYS(futex),
                                  SCMP_SYS(getrandom),     SCMP_SYS(sched_yield),
                                  SCMP_SYS(poll),          SCMP_SYS(ppoll)};
    // What no rendering ever does: an attempt means the worker is no longer ours, and it dies.
    static const int Killing[] = {SCMP_SYS(socket),
                                  SCMP_SYS(socketpair),
                                  SCMP_SYS(connect),
                                  SCMP_SYS(bind),
                                  SCMP_SYS(listen),
                                  SCMP_SYS(accept),
                                  SCMP_SYS(accept4),
                                  SCMP_SYS(sendto),
                                  SCMP_SYS(execve),
                                  SCMP_SYS(execveat),
                                  SCMP_SYS(fork),
                                  SCMP_SYS(vfork),
                                  SCMP_SYS(clone),
                                  SCMP_SYS(clone3),
                                  SCMP_SYS(ptrace),
                                  SCMP_SYS(process_vm_readv),
                                  SCMP_SYS(process_vm_writev),
                                  SCMP_SYS(io_uring_setup),
                                  SCMP_SYS(unshare),
                                  SCMP_SYS(setns),
                                  SCMP_SYS(mount),
                                  SCMP_SYS(bpf),
                                  SCMP_SYS(userfaultfd),
                                  SCMP_SYS(perf_event_open)};

    // Everything else fails with EPERM.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    bool ok = true;
    const auto add = [&](uint32_t action, int call, unsigned conditions = 0, scmp_arg_cmp condition = {}) {
        ok = ok && (conditions ? seccomp_rule_add(filter, action, call, 1, condition)
                               : seccomp_rule_add(filter, action, call, 0)) == 0;
    };
    for (int call : Reading)
        add(SCMP_ACT_ALLOW, call);
    for (int call : Memory)
        add(SCMP_ACT_ALLOW, call);
    for (int call : Process)
        add(SCMP_ACT_ALLOW, call);
    for (int call : Killing)
        add(SCMP_ACT_KILL_PROCESS, call);

    // Jobs come and results go on the one socket; stdout and stderr take log lines.
    const scmp_datum_t ownSocket = scmp_datum_t(socket);
    add(SCMP_ACT_ALLOW, SCMP_SYS(recvmsg), 1, SCMP_A0(SCMP_CMP_EQ, ownSocket));
    add(SCMP_ACT_ALLOW, SCMP_SYS(sendmsg), 1, SCMP_A0(SCMP_CMP_EQ, ownSocket));
#ifdef FOLVANE_SANITIZERS
    // UndefinedBehaviorSanitizer tells readable memory from unreadable (before it looks for an
    // object's dynamic type) by writing it into a pipe of its own; refused, every such check would
    // report an object with an invalid type. Only the sanitizer builds let the worker make pipes and
    // write anywhere.
    add(SCMP_ACT_ALLOW, SCMP_SYS(pipe));
    add(SCMP_ACT_ALLOW, SCMP_SYS(pipe2));
    add(SCMP_ACT_ALLOW, SCMP_SYS(write));
#else
    add(SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 1));
    add(SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 2));
#endif
    add(SCMP_ACT_ALLOW, SCMP_SYS(writev), 1, SCMP_A0(SCMP_CMP_EQ, 2));
    // Files are opened for reading only; an open for writing fails.
    const scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | 020000000 /* O_TMPFILE */;
    add(SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0));
    add(SCMP_ACT_ALLOW, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, writing, 0));
    // No code is loaded or generated after the lockdown: nothing is mapped executable.
    add(SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    add(SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    // Signals to the worker itself only (abort()).
    const scmp_datum_t self = scmp_datum_t(::getpid());
    add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    add(SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, self));

    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace Sandbox
