// Whether a process holds a given Unix connection: the one thing about a connection's client that only
// the process holding it can show, its descriptor links naming the socket. A server without a pidfd of
// its client knows only the pid the kernel recorded at connect, which may since have gone to another
// process; that one holds the connection only if it was given it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// The most of a process's descriptors looked at: the look runs as a connection is accepted, so a client
// holding a great many cannot stall everyone's. A client's connection is one of its first.
inline constexpr size_t kMaxHolderDescriptors = 4096;

// The inode of the socket at the other end of the connected Unix socket `fd`, from the kernel's socket
// table. Returns 0 and fills `out`, ENOTSOCK when `fd` is no Unix socket, ENOTCONN when nothing is at the
// other end, or another errno.
int unixPeerInode(int fd, uint64_t &out);

// Whether process `pid` has the socket of inode `inode` among the first `maxDescriptors` entries of its
// descriptor folder. False when the folder cannot be read.
bool holdsSocket(const ProcFs &procFs, int32_t pid, uint64_t inode, size_t maxDescriptors = kMaxHolderDescriptors);

}  // namespace quillmoor::native
