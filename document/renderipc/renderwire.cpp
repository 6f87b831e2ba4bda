/*
 * Sends and receives one packet per call on the worker socket, with at most one descriptor beside
 * it in an SCM_RIGHTS control message.
 */
#include "document/renderipc/renderwire.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace RenderWire {

quint32 typeOf(const void *data, qint64 size)
{
    // No message type is 0, so input shorter than the four-byte type field never decodes.
    quint32 type = 0;
    if (data && size >= qint64(sizeof type))
        std::memcpy(&type, data, sizeof type);
    return type;
}

bool send(int socket, const void *message, size_t size, int fd)
{
    iovec vector{const_cast<void *>(message), size};
    msghdr header{};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    // The control buffer is attached only when a descriptor is passed; otherwise the message goes
    // out alone.
    if (fd >= 0) {
        std::memset(control, 0, sizeof control);
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr *passed = CMSG_FIRSTHDR(&header);
        passed->cmsg_level = SOL_SOCKET;
        passed->cmsg_type = SCM_RIGHTS;
        passed->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(passed), &fd, sizeof(int));
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of SIGPIPE, and interrupted
        // calls are retried.
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size);
}

qint64 receive(int socket, void *buffer, size_t capacity, int *fd, bool wait)
{
    *fd = -1;
    iovec vector{buffer, capacity};
    msghdr header{};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    // Room for more descriptors than are allowed, so that extra ones are seen and closed.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t received;
    do {
        received = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return -1;

    int count = 0;
    for (cmsghdr *part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
            continue;
        // Every descriptor received is counted: the first is kept and the others are closed, so
        // none leak.
        const size_t fds = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < fds; ++i) {
            int passed;
            std::memcpy(&passed, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
            if (count++ == 0)
                *fd = passed;
            else
                ::close(passed);
        }
    }
    // Two or more descriptors, or truncated data or control data, reject the whole packet, and the
    // kept descriptor is closed too.
    if (count > 1 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
        errno = EPROTO;
        return -1;
    }
    return received;
}

} // namespace RenderWire
