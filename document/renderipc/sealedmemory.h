#pragma once

#include <QtGlobal>

#include <cstddef>

// Anonymous files in memory (memfd) that one process fills and seals, and another maps: the way
// page PDFs go to a rendering worker and pictures come back, without copying them through a
// socket. Sealed files can no longer be written, shrunk or grown, so the reading side may map them
// without fearing that the content changes under it or that a page of it disappears (SIGBUS).
namespace SealedMemory {

// A new file holding a copy of `size` bytes at `data`, sealed. -1 on failure.
int createCopy(const char *name, const void *data, size_t size);

// A new file of `size` bytes, mapped writable at `*mapping`. Unmap it, then seal() it.
int createWritable(const char *name, size_t size, void **mapping);

// Seals the file against writing, shrinking and growing, and against changes to the seals.
bool seal(int fd);

// Maps a file that is sealed against writing, shrinking and growing and holds exactly `size` bytes,
// read-only; nullptr otherwise.
const void *mapSealed(int fd, size_t size);

} // namespace SealedMemory
