// Whether a process holds a given Unix connection: the one thing about a connection's client that only
// the process holding it can show, its descriptor links naming the socket. A server without a pidfd of
// its client knows only the pid the kernel recorded at connect, which may since have gone to another
// process; that one holds the connection only if it was given it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// The most of a process's descriptors looked at, so that one look at a client holding a great many ends
// in bounded time. A client's connection is one of its first.
inline constexpr size_t kMaxHolderDescriptors = 4096;

// The inode of the socket at the other end of the connected Unix socket `fd`, from the kernel's socket
// table, where `fd` is picked out by its number and cookie. Returns 0 and fills `out`, ENOTSOCK when `fd`
// is no Unix socket, ENOTCONN when nothing is at the other end, or another errno (ESTALE when another
// socket of its number comes first in the table; see unixSocketByIdentity).
int unixPeerInode(int fd, uint64_t &out);

// The clients' ends of the connections waiting to be accepted on the listening Unix socket `listenFd`, in
// the order accept() takes them (0 for one whose client has closed its end); see unixAcceptQueue. Found
// from the listener, which lies in this process's network namespace, they are known also for a client in
// a namespace of its own, whose connection's server end is out of this process's sight. The listener is
// picked out by its number and cookie. Returns 0 and fills `out`, ENOTSOCK when `listenFd` is no Unix
// socket, or the errno of the lookup.
int waitingClients(int listenFd, std::vector<uint64_t> &out);

// Whether process `pid` has the socket of inode `inode` among the first `maxDescriptors` entries of its
// descriptor folder. False when the folder cannot be read.
bool holdsSocket(const ProcFs &procFs, int32_t pid, uint64_t inode, size_t maxDescriptors = kMaxHolderDescriptors);

}  // namespace quillmoor::native
