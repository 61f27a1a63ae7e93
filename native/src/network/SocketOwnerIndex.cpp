#include "network/SocketOwnerIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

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
    char link[64];
    for (int32_t pid : procFs_.listPids()) {
        UniqueFd fdDir = procFs_.openDir(std::to_string(pid) + "/fd");
        if (!fdDir.valid()) {
            continue;  // gone, or another user's
        }
        DIR *dir = ::fdopendir(fdDir.get());
        if (dir == nullptr) {
            continue;
        }
        int dirFd = fdDir.release();
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            ssize_t n = ::readlinkat(dirFd, entry->d_name, link, sizeof link);
            if (n <= 0 || static_cast<size_t>(n) >= sizeof link) {
                continue;  // a path, never a socket
            }
            std::optional<uint64_t> inode = parseSocketInode(std::string_view(link, static_cast<size_t>(n)));
            if (!inode || !wanted.contains(*inode)) {
                continue;
            }
            auto [it, inserted] = pidByInode.emplace(*inode, pid);
            if (!inserted && pid < it->second) {
                it->second = pid;
            }
        }
        ::closedir(dir);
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
