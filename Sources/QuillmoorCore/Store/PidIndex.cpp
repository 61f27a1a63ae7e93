#include "Store/PidIndex.h"

#include <algorithm>

namespace quillmoor::core {

PidIndex::PidIndex(const ProcessMap &rows) {
    byPid_.reserve(rows.size());
    for (const auto &entry : rows) add(entry.first);
}

void PidIndex::add(const ProcessIdentity &identity) {
    auto &holders = byPid_[identity.pid];
    if (std::find(holders.begin(), holders.end(), identity) == holders.end()) holders.push_back(identity);
}

void PidIndex::remove(const ProcessIdentity &identity) {
    const auto it = byPid_.find(identity.pid);
    if (it == byPid_.end()) return;
    std::erase(it->second, identity);
    if (it->second.empty()) byPid_.erase(it);
}

std::optional<ProcessIdentity> PidIndex::newest(int32_t pid,
                                                const std::function<bool(const ProcessIdentity &)> &accept) const {
    const auto it = byPid_.find(pid);
    if (it == byPid_.end()) return std::nullopt;
    std::optional<ProcessIdentity> best;
    for (const auto &identity : it->second) {
        if (accept && !accept(identity)) continue;
        if (!best || identity.startTimeUnixMs > best->startTimeUnixMs) best = identity;
    }
    return best;
}

std::optional<ProcessIdentity> PidIndex::resolve(const ProcessIdentity &identity) const {
    const auto it = byPid_.find(identity.pid);
    if (it != byPid_.end() && std::find(it->second.begin(), it->second.end(), identity) != it->second.end()) {
        return identity;
    }
    return newest(identity.pid);
}

std::optional<ProcessIdentity> PidIndex::newestIn(const ProcessMap &rows, int32_t pid) {
    std::optional<ProcessIdentity> best;
    for (const auto &entry : rows) {
        if (entry.first.pid != pid) continue;
        if (!best || entry.first.startTimeUnixMs > best->startTimeUnixMs) best = entry.first;
    }
    return best;
}

}  // namespace quillmoor::core
