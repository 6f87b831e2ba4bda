#pragma once

#include <QtGlobal>

#include <cstddef>

// Anonymous files in memory (memfd) that one process fills and another maps: the way page PDFs go to
// a rendering worker and pictures come back, without copying them through a socket. Seals make the
// mapping side safe: a file sealed against shrinking keeps every mapped page (no SIGBUS), and one
// sealed against writing keeps its content.
namespace SealedMemory {

// A new file holding a copy of `size` bytes at `data`, sealed against any change. -1 on failure.
int createCopy(const char *name, const void *data, size_t size);

// A new file of `size` bytes, sealed against shrinking and growing, mapped writable (and shared) at
// `*mapping`, its pages in place. -1 on failure.
int createWritable(const char *name, size_t size, void **mapping);

// Maps a file of exactly `size` bytes read-only, its pages in place, when it is sealed against
// shrinking and growing and, with `contentSealed`, against writing; nullptr otherwise.
const void *mapReadOnly(int fd, size_t size, bool contentSealed);

} // namespace SealedMemory
