// What the open files and network queries learn of a process's descriptors beyond their link texts: the
// kind of each file (a directory, a device…) and the table that lists each socket. Both take following
// the descriptor's link, and a file system can stop answering (a FUSE server that hangs, an NFS or SMB
// server that is down). So these calls run on the file worker, one job per device on that device's lane,
// each counted against the process's owner, all waited for together and only so long: a device that
// does not answer costs its own descriptors their kind, and no thread of the query waits in it. The
// device is that of the mount the kernel shows the open file on (statx through the descriptor's link,
// which refreshes nothing), never one the path names, which the process's owner chooses. A file's kind
// is read as the kernel keeps it, asking no file system; a socket's protocol is read only of a
// descriptor first shown to be that very socket, since by then the number may hold any other file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "introspection/DescriptorList.h"
#include "introspection/SocketTable.h"

namespace quillmoor::native {

class StallTolerantWorker;

inline constexpr uint64_t kDescriptorFactsWaitNs = 1'000'000'000u;

struct DescriptorFactsOptions {
    bool kinds = true;                       // the network query needs the sockets only
    StallTolerantWorker *worker = nullptr;   // the program's file worker when null
    uint64_t waitNs = kDescriptorFactsWaitNs;
};

struct DescriptorFacts {
    // Per link, in the list's order (empty when kinds were not asked for): file, directory, device, pipe,
    // socket, anon_inode or other. A file whose device did not answer in time is a file.
    std::vector<const char *> kinds;
    // The socket descriptors, in the list's order, with the table that lists each where known.
    std::vector<WantedSocket> sockets;
};

DescriptorFacts learnDescriptorFacts(const ProcFs &procFs, const DescriptorList &list,
                                     const DescriptorFactsOptions &options = {});

// The table of the socket that descriptor `name` of the fd folder `fdDir` held when its link read
// "socket:[inode]": unknown when that cannot be told (the descriptor is closed, say), none when the
// descriptor now holds another file, of which nothing but the kernel's own records is asked.
SocketTableKind socketTableAt(int fdDir, const char *name, uint64_t inode);

// The lanes of a process's mounts by mount id, from the text of its mountinfo: "dev MAJOR:MINOR", as
// the executable worker names devices.
std::unordered_map<int64_t, std::string> mountLanes(std::string_view mountInfo);

}  // namespace quillmoor::native
