#include "network/SocketOwnerIndex.h"

#include <string_view>

#include "platform/ProcStat.h"
#include "platform/SockDiag.h"

namespace quillmoor::native {

void SocketOwnerIndex::refresh(const std::unordered_set<uint64_t> &wanted) {
    startTicksCache_.clear();
    // Closed sockets are forgotten at once: their inode may come back as someone else's socket.
    std::erase_if(ownerByInode_, [&](const auto &item) { return !wanted.contains(item.first); });
    std::erase_if(unowned_, [&](uint64_t inode) { return !wanted.contains(inode); });
    bool walk = ++refreshesSinceWalk_ >= kWalkEvery;
    for (auto it = wanted.begin(); !walk && it != wanted.end(); ++it) {
        walk = !ownerByInode_.contains(*it) && !unowned_.contains(*it);
    }
    for (auto it = ownerByInode_.begin(); !walk && it != ownerByInode_.end(); ++it) {
        walk = startTicks(it->second.pid) != it->second.start_ticks;
    }
    if (walk) {
        rebuild(wanted);
    }
}

void SocketOwnerIndex::rebuild(const std::unordered_set<uint64_t> &wanted) {
    ownerByInode_.clear();
    unowned_.clear();
    startTicksCache_.clear();
    refreshesSinceWalk_ = 0;
    ++walks_;
    if (wanted.empty()) {
        return;
    }
    std::unordered_map<uint64_t, int32_t> pidByInode;
    for (int32_t pid : procFs_.listPids()) {
        // A folder that cannot be read (gone, or another user's) has nothing to visit.
        procFs_.forEachLink(std::to_string(pid) + "/fd", [&](int32_t, const char *, std::string_view link) {
            std::optional<uint64_t> inode = parseSocketInode(link);
            if (!inode || !wanted.contains(*inode)) {
                return;
            }
            auto [it, inserted] = pidByInode.emplace(*inode, pid);
            if (!inserted && pid < it->second) {
                it->second = pid;
            }
        });
    }
    for (const auto &[inode, pid] : pidByInode) {
        if (std::optional<uint64_t> ticks = startTicks(pid)) {
            ownerByInode_.emplace(inode, ProcessKey{pid, *ticks});
        }
    }
    for (uint64_t inode : wanted) {
        if (!ownerByInode_.contains(inode)) unowned_.insert(inode);
    }
}

std::optional<ProcessKey> SocketOwnerIndex::ownerOf(uint64_t inode) const {
    auto it = ownerByInode_.find(inode);
    if (it == ownerByInode_.end() || startTicks(it->second.pid) != it->second.start_ticks) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<uint64_t> SocketOwnerIndex::startTicks(int32_t pid) const {
    if (auto it = startTicksCache_.find(pid); it != startTicksCache_.end()) {
        return it->second;
    }
    // Ticks, not ms: the tool has no need of the boot time to tell processes apart.
    std::optional<uint64_t> result;
    if (ProcStat stat; readProcStat(procFs_, pid, buffer_, stat) == 0) {
        result = stat.starttimeTicks;
    }
    startTicksCache_.emplace(pid, result);
    return result;
}

}  // namespace quillmoor::native
