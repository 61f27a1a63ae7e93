// Per-process byte totals built from per-socket counters. A socket's counters vanish when it
// closes, so each socket's last values are kept and only their growth is added to its owner:
// a process's totals never fall while it lives.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillmoor::native {

// A process as the tool tells processes apart: a pid and its start time in clock ticks.
struct ProcessKey {
    int32_t pid = 0;
    uint64_t start_ticks = 0;
    bool operator==(const ProcessKey &) const = default;
};

struct SocketTraffic {
    uint64_t inode = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
    std::optional<ProcessKey> owner;  // absent when no visible process holds the socket
};

class ProcessTrafficTotals {
public:
    struct Entry {
        uint64_t start_ticks = 0;
        uint64_t received = 0;
        uint64_t sent = 0;
        std::string name;  // filled by the caller, once per process
    };

    // One interval's open sockets; sockets absent from it have closed and are forgotten.
    void update(const std::vector<SocketTraffic> &sockets);
    // Drops the entries of processes for which `alive` answers false.
    template <typename Alive>
    void retain(Alive alive) {
        std::erase_if(entries_, [&](const auto &item) {
            return !alive(ProcessKey{item.first, item.second.start_ticks});
        });
    }

    // By pid, ascending.
    std::map<int32_t, Entry> &entries() noexcept { return entries_; }
    const std::map<int32_t, Entry> &entries() const noexcept { return entries_; }

private:
    struct Last {
        uint64_t received = 0;
        uint64_t sent = 0;
    };
    std::unordered_map<uint64_t, Last> lastBySocket_;
    std::map<int32_t, Entry> entries_;
};

}  // namespace quillmoor::native
