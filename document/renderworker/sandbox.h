#pragma once

#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

// How a rendering worker locks itself down before it reads its first job. The worker parses and
// renders PDF data from the network; should a page take over the engine, it must find nothing to
// take: no new sockets or connections, no programs started, no files written, files read only
// where the engine needs them (fonts), bounded memory, and death with the client.
namespace Sandbox {

// Dies (SIGKILL) when the client ends; false when the client `parent` is already gone.
bool tieToParent(pid_t parent);

// No privileges gained through exec, no core dumps (they would hold page content) and no tracing
// by other processes of the user.
bool dropPrivileges();

// Caps the address space at what is mapped now plus `room` bytes, and files at `room` bytes.
// Returns the limit, or 0 when it could not be set.
quint64 limitMemory(quint64 room);

// Bytes of address space mapped now.
quint64 addressSpaceInUse();

// Files may be opened for reading only below `readableFolders`, nowhere else for anything;
// no signals to processes outside the worker. Landlock, where the kernel has it: returns its ABI
// version, or 0 when the kernel has none (the syscall filter still refuses every open for writing).
int restrictFiles(const QStringList &readableFolders);

// The allow-list of system calls (seccomp). Creating sockets, connecting, starting programs and
// new processes or threads kill the worker; opening files for writing and every call that is not
// on the list fail. Sending and receiving only on `socket`.
bool filterSystemCalls(int socket);

} // namespace Sandbox
