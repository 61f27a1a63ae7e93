// Whether a process holds a given socket: the one thing about a connection's client that only the
// process holding it can show. Without a pidfd from the socket, the pid the kernel recorded at connect
// may since have gone to another process; that one holds the connection only if it was given it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmoor::helper {

class ConnectionHolder {
public:
    // The most of a process's descriptors looked at: the scan runs as the connection is accepted, so a
    // client holding a great many cannot stall everyone's. A client's connection is one of its first.
    static constexpr std::size_t kMaxDescriptors = 4096;

    // Whether process `pid`, read below `procRoot`, has the socket of inode `inode` among its first
    // `maxDescriptors` open descriptors. False when its descriptors cannot be listed.
    static bool holds(const std::string &procRoot, int32_t pid, uint64_t inode,
                      std::size_t maxDescriptors = kMaxDescriptors);
};

}  // namespace quillmoor::helper
