/*
 * Creates and maps memfd memory that is shared with the other process, with file seals fixing its
 * size and, for copies, its contents. createCopy and createWritable return descriptors that are
 * already sealed, and mapReadOnly checks the seals of a received descriptor before mapping it.
 */
#include "document/renderipc/sealedmemory.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SealedMemory {

namespace {

constexpr int SizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;

int createEmpty(const char *name, size_t size)
{
    // The later F_ADD_SEALS calls fail unless MFD_ALLOW_SEALING is set here.
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int createCopy(const char *name, const void *data, size_t size)
{
    const int fd = createEmpty(name, 0);
    if (fd < 0)
        return -1;
    const char *from = static_cast<const char *>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, from, left);
        if (written < 0 && errno == EINTR)
            continue;
        // write may store fewer bytes than asked, so the loop goes on; a write of zero bytes
        // counts as failure instead of spinning forever.
        if (written <= 0) {
            ::close(fd);
            return -1;
        }
        from += written;
        left -= size_t(written);
    }
    // With F_SEAL_SEAL added, no process can add further seals.
    if (::fcntl(fd, F_ADD_SEALS, SizeSeals | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int createWritable(const char *name, size_t size, void **mapping)
{
    *mapping = nullptr;
    const int fd = createEmpty(name, size);
    if (fd < 0)
        return -1;
    // One call puts every page in place, instead of a page fault for each page about to be
    // written.
    void *memory = size > 0 ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0)
                            : MAP_FAILED;
    // No write seal is added, so the buffer stays writable. A zero size fails because there is
    // nothing to map.
    if (memory == MAP_FAILED || ::fcntl(fd, F_ADD_SEALS, SizeSeals | F_SEAL_SEAL) != 0) {
        if (memory != MAP_FAILED)
            ::munmap(memory, size);
        ::close(fd);
        return -1;
    }
    *mapping = memory;
    return fd;
}

const void *mapReadOnly(int fd, size_t size, bool contentSealed)
{
    const int wanted = SizeSeals | (contentSealed ? F_SEAL_WRITE : 0);
    const int seals = ::fcntl(fd, F_GET_SEALS);
    // A descriptor missing any wanted seal is refused, so the sender cannot shrink the file under
    // the mapping.
    if (seals < 0 || (seals & wanted) != wanted)
        return nullptr;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        quint64(status.st_size) != quint64(size) || size == 0)
        return nullptr;
    void *memory = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

} // namespace SealedMemory
