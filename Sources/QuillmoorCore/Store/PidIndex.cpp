// Identities kept sorted by pid and start time, so the newest holder of a pid is the last of its run.
#include "Store/PidIndex.h"

#include <algorithm>

namespace quillmoor::core {
namespace {

// Answers pid lookups by binary search in a vector of identities. The constructor sorts a whole
// map's keys at once, add and remove edit at the position found, and resolve falls back to newest.
// Each of these searches needs the order identityLess defines, so a change to that rule must suit
// them all.
bool identityLess(const ProcessIdentity &a, const ProcessIdentity &b) {
    return a.pid != b.pid ? a.pid < b.pid : a.startTimeUnixMs < b.startTimeUnixMs;
}

}  // namespace

PidIndex::PidIndex(const ProcessMap &rows) {
    sorted_.reserve(rows.size());
    for (const auto &entry : rows) sorted_.push_back(entry.first);
    std::sort(sorted_.begin(), sorted_.end(), identityLess);
}

void PidIndex::add(const ProcessIdentity &identity) {
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), identity, identityLess);
    // The position found is also where a missing identity belongs, so inserting there keeps the
    // order; a duplicate is ignored.
    if (at == sorted_.end() || *at != identity) sorted_.insert(at, identity);
}

void PidIndex::remove(const ProcessIdentity &identity) {
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), identity, identityLess);
    if (at != sorted_.end() && *at == identity) sorted_.erase(at);
}

std::optional<ProcessIdentity> PidIndex::newest(int32_t pid,
                                                const std::function<bool(const ProcessIdentity &)> &accept) const {
    const auto first = std::lower_bound(sorted_.begin(), sorted_.end(), pid,
                                        [](const ProcessIdentity &a, int32_t p) { return a.pid < p; });
    auto last = first;
    while (last != sorted_.end() && last->pid == pid) ++last;
    // Backwards through the pid's run, newest first. With (7,100), (7,200), (8,50) and pid 7, it
    // tries 200, then 100 if `accept` refuses, and never reaches pid 8.
    for (auto it = last; it != first;) {
        --it;
        if (!accept || accept(*it)) return *it;
    }
    return std::nullopt;
}

std::optional<ProcessIdentity> PidIndex::resolve(const ProcessIdentity &identity) const {
    if (std::binary_search(sorted_.begin(), sorted_.end(), identity, identityLess)) return identity;
    // May return a different process from the one asked for, one that merely has the same pid.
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
