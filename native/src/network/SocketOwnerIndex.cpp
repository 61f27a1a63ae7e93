#include "network/SocketOwnerIndex.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/ProcStat.h"
#include "platform/SockDiag.h"

namespace quillmoor::native {

void SocketOwnerIndex::refresh(const std::unordered_set<uint64_t> &wanted) {
    startTicksCache_.clear();
    // Closed sockets are forgotten at once: their inode may come back as someone else's socket.
    std::erase_if(ownerByInode_, [&](const auto &item) { return !wanted.contains(item.first); });
    std::erase_if(unowned_, [&](uint64_t inode) { return !wanted.contains(inode); });
    if (++refreshesSinceWalk_ >= kWalkEvery) {
        rebuild(wanted);
        return;
    }
    // A holder that has gone leaves its sockets to be looked for again (a forked child may hold them).
    std::erase_if(ownerByInode_, [&](const auto &item) { return startTicks(item.second.pid) != item.second.start_ticks; });
    std::unordered_set<uint64_t> missing;
    for (const uint64_t inode : wanted) {
        if (!ownerByInode_.contains(inode) && !unowned_.contains(inode)) {
            missing.insert(inode);
        }
    }
    if (!missing.empty()) {
        search(std::move(missing));
    }
}

template <typename Found>
void SocketOwnerIndex::readFolder(int32_t pid, Found found) {
    ++foldersRead_;
    // A folder that cannot be read (gone, or another user's) has nothing to visit.
    procFs_.forEachLink(std::to_string(pid) + "/fd", [&](int32_t, const char *, std::string_view link) {
        if (std::optional<uint64_t> inode = parseSocketInode(link)) {
            found(*inode);
        }
    });
}

void SocketOwnerIndex::search(std::unordered_set<uint64_t> missing) {
    ++walks_;
    std::vector<int32_t> pids = procFs_.listPids();
    // New processes first, then the most recently started: where a new socket most likely is. The new ones go
    // lowest pid first, so a socket shared after a fork goes to the parent as in a full walk, whatever order
    // the folder lists them in.
    const auto firstKnown =
        std::partition(pids.begin(), pids.end(), [&](int32_t pid) { return !knownPids_.contains(pid); });
    std::sort(pids.begin(), firstKnown);
    std::sort(firstKnown, pids.end(), std::greater<>());
    knownPids_ = std::unordered_set<int32_t>(pids.begin(), pids.end());
    for (const int32_t pid : pids) {
        if (missing.empty()) {
            break;
        }
        std::vector<uint64_t> held;
        readFolder(pid, [&](uint64_t inode) {
            if (missing.contains(inode)) held.push_back(inode);
        });
        if (held.empty()) {
            continue;
        }
        if (const std::optional<uint64_t> ticks = startTicks(pid)) {
            for (const uint64_t inode : held) {
                ownerByInode_.emplace(inode, ProcessKey{pid, *ticks});
                missing.erase(inode);
            }
        }
    }
    // Held by no process we can see (another user's, or gone): not looked for until the next full walk.
    unowned_.insert(missing.begin(), missing.end());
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
    const std::vector<int32_t> pids = procFs_.listPids();
    knownPids_ = std::unordered_set<int32_t>(pids.begin(), pids.end());
    for (int32_t pid : pids) {
        readFolder(pid, [&](uint64_t inode) {
            if (!wanted.contains(inode)) {
                return;
            }
            auto [it, inserted] = pidByInode.emplace(inode, pid);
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
