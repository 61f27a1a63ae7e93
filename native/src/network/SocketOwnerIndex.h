// Which process holds each socket, found through the "socket:[inode]" links of /proc/PID/fd.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "network/ProcessTrafficTotals.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

class SocketOwnerIndex {
public:
    explicit SocketOwnerIndex(const ProcFs &procFs) : procFs_(procFs) {}

    // Walks every readable fd folder once and records the holder of each wanted inode; when
    // several processes share a socket (after a fork) the lowest pid holds it.
    void rebuild(const std::unordered_set<uint64_t> &wanted);
    std::optional<ProcessKey> ownerOf(uint64_t inode) const;
    // The process's start time in clock ticks from its stat, absent when it is gone.
    std::optional<uint64_t> startTicks(int32_t pid) const;

private:
    const ProcFs &procFs_;
    std::unordered_map<uint64_t, int32_t> ownerByInode_;
    mutable std::unordered_map<int32_t, std::optional<uint64_t>> startTicksCache_;  // this walk's
    mutable std::string buffer_;
};

}  // namespace quillmoor::native
