// Which process holds each socket, found through the "socket:[inode]" links of /proc/PID/fd.
// Walking every fd of every process is the costly part of the network tool, so the map is kept from
// one interval to the next and only a socket without a known live holder is looked for: in the
// processes that are new since the last look first, then the most recently started, stopping as
// soon as every such socket is found. A full walk comes every kWalkEvery intervals.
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
    // Even when nothing asks for it, a walk every this many refreshes catches a socket handed on
    // to another process while its first holder lives on.
    static constexpr uint32_t kWalkEvery = 10;

    explicit SocketOwnerIndex(const ProcFs &procFs) : procFs_(procFs) {}

    // Once per interval: looks for the wanted sockets that are new or whose holder has gone, and walks
    // everything when the last full walk is kWalkEvery refreshes old; otherwise keeps what it knows.
    void refresh(const std::unordered_set<uint64_t> &wanted);
    // Walks and searches made, and process fd folders read by them (for tests).
    uint64_t walkCount() const noexcept { return walks_; }
    uint64_t foldersRead() const noexcept { return foldersRead_; }

    // Walks every readable fd folder once and records the holder of each wanted inode; when
    // several processes share a socket (after a fork) the lowest pid holds it (a search gives it to
    // the first holder it reaches).
    void rebuild(const std::unordered_set<uint64_t> &wanted);
    // The holder as the last walk found it, while that very process still lives.
    std::optional<ProcessKey> ownerOf(uint64_t inode) const;
    // The process's start time in clock ticks from its stat, absent when it is gone.
    std::optional<uint64_t> startTicks(int32_t pid) const;

private:
    // Reads one process's fd folder; calls `found` for each socket inode in it.
    template <typename Found>
    void readFolder(int32_t pid, Found found);
    void search(std::unordered_set<uint64_t> missing);

    const ProcFs &procFs_;
    std::unordered_set<int32_t> knownPids_;  // listed at the last walk or search
    std::unordered_map<uint64_t, ProcessKey> ownerByInode_;
    std::unordered_set<uint64_t> unowned_;  // wanted at the last walk, held by no visible process
    uint32_t refreshesSinceWalk_ = 0;
    uint64_t walks_ = 0;
    uint64_t foldersRead_ = 0;
    mutable std::unordered_map<int32_t, std::optional<uint64_t>> startTicksCache_;  // this interval's
    mutable std::string buffer_;
};

}  // namespace quillmoor::native
