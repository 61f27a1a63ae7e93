#include "network/ProcessTrafficTotals.h"

namespace quillmoor::native {

namespace {

// Counters that fell belong to a new socket on a reused inode: all of it is new.
uint64_t growth(uint64_t now, uint64_t before) { return now >= before ? now - before : now; }

}  // namespace

void ProcessTrafficTotals::update(const std::vector<SocketTraffic> &sockets) {
    std::unordered_map<uint64_t, Last> last;
    last.reserve(sockets.size());
    for (const SocketTraffic &socket : sockets) {
        if (socket.inode == 0) {
            continue;  // time-wait and orphaned sockets belong to nobody
        }
        Last before;
        if (auto it = lastBySocket_.find(socket.inode); it != lastBySocket_.end()) {
            before = it->second;
        }
        last[socket.inode] = Last{socket.received, socket.sent};
        if (!socket.owner) {
            continue;
        }
        Entry &entry = entries_[socket.owner->pid];
        if (entry.start_ticks != socket.owner->start_ticks) {
            entry = Entry{socket.owner->start_ticks, 0, 0, {}};  // the pid was reused
        }
        entry.received += growth(socket.received, before.received);
        entry.sent += growth(socket.sent, before.sent);
    }
    lastBySocket_ = std::move(last);
}

}  // namespace quillmoor::native
