// Parent resolution and children maps of the process tree.
#include "Tree/TreeStructure.h"

#include <algorithm>
#include <limits>

namespace quillmoor::core::TreeStructure {

int32_t resolvedParentPid(const ProcessSummary &summary, const PidSet &activePids) {
    if (summary.identity.pid == 1 || activePids.empty()) {
        return 0;
    }
    const int32_t candidate = summary.ppid == summary.identity.pid ? 1 : summary.ppid;
    if (activePids.contains(candidate)) {
        return candidate;
    }
    return activePids.contains(1) ? 1 : 0;
}

int32_t fallbackParentPid(const ProcessSummary &summary, const PidSet &activePids) {
    return summary.identity.pid != 1 && !activePids.empty() && activePids.contains(1) ? 1 : 0;
}

std::unordered_map<int32_t, ProcessIdentity> identityByPid(const ProcessMap &processes) {
    std::unordered_map<int32_t, ProcessIdentity> result;
    result.reserve(processes.size());
    for (const auto &entry : processes) {
        const ProcessIdentity &identity = entry.first;
        auto [it, inserted] = result.try_emplace(identity.pid, identity);
        if (!inserted && identity.startTimeUnixMs > it->second.startTimeUnixMs) {
            it->second = identity;
        }
    }
    return result;
}

namespace {

// The rows in one array, so the parent walks index vectors instead of hashing identities.
struct IndexedRows {
    std::vector<const std::pair<const ProcessIdentity, ProcessSummary> *> rows;
    std::vector<int32_t> resolved;  // resolvedParentPid per row
    std::vector<int32_t> parent;    // cycle-safe parent pid per row
};

IndexedRows cycleSafeParents(const ProcessMap &processes) {
    IndexedRows out;
    out.rows.reserve(processes.size());
    PidSet activePids;
    activePids.reserve(processes.size());
    for (const auto &entry : processes) {
        out.rows.push_back(&entry);
        activePids.insert(entry.first.pid);
    }
    // One row per pid, the newest holder of a reused pid winning (as identityByPid).
    std::unordered_map<int32_t, std::size_t> indexByPid;
    indexByPid.reserve(processes.size());
    out.resolved.resize(out.rows.size());
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const ProcessIdentity &identity = out.rows[i]->first;
        auto [it, inserted] = indexByPid.try_emplace(identity.pid, i);
        if (!inserted && identity.startTimeUnixMs > out.rows[it->second]->first.startTimeUnixMs) {
            it->second = i;
        }
        out.resolved[i] = resolvedParentPid(out.rows[i]->second, activePids);
    }

    out.parent.resize(out.rows.size());
    // Visited marks per row of the map, stamped with the walk's number: no allocation per walk.
    std::vector<std::size_t> visitedInWalk(out.rows.size(), 0);
    // A pid's holder whose own walk ends without a loop: any holder's walk reaching it ends the same way. Every
    // holder passed by a loop-free walk is one (its walk is the rest of that walk), so each row is
    // walked through about once and a deep chain stays linear.
    std::vector<bool> loopFreeAbove(out.rows.size(), false);
    std::vector<std::size_t> passed;
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const std::size_t walk = i + 1;
        const int32_t own = out.resolved[i];
        const std::size_t ownHolder = indexByPid.at(out.rows[i]->first.pid);
        int32_t parent = own;
        bool looped = false;
        passed.clear();
        if (own > 0) {
            visitedInWalk[ownHolder] = walk;
            int32_t p = own;
            while (true) {
                // A pid without a row cannot have been visited: the walk only passes pids it found.
                const auto holder = indexByPid.find(p);
                if (holder == indexByPid.end()) {
                    break;
                }
                if (visitedInWalk[holder->second] == walk) {
                    parent = fallbackParentPid(out.rows[i]->second, activePids);
                    looped = true;
                    break;
                }
                // Only for a pid's holder: an older holder of a reused pid can loop back to its pid through
                // rows that are loop-free for everyone else.
                if (ownHolder == i && loopFreeAbove[holder->second]) {
                    break;
                }
                visitedInWalk[holder->second] = walk;
                passed.push_back(holder->second);
                if (out.resolved[holder->second] <= 0) {
                    break;
                }
                p = out.resolved[holder->second];
            }
        }
        if (!looped) {
            for (const std::size_t h : passed) {
                loopFreeAbove[h] = true;
            }
            if (ownHolder == i) {
                loopFreeAbove[i] = true;
            }
        }
        out.parent[i] = parent;
    }
    return out;
}

}  // namespace

ParentPidByIdentity cycleSafeParentPids(const ProcessMap &processes) {
    const IndexedRows indexed = cycleSafeParents(processes);
    ParentPidByIdentity result;
    result.reserve(indexed.rows.size());
    for (std::size_t i = 0; i < indexed.rows.size(); ++i) {
        result.emplace(indexed.rows[i]->first, indexed.parent[i]);
    }
    return result;
}

namespace {

bool identityLess(const ProcessIdentity &a, const ProcessIdentity &b) {
    return a.pid != b.pid ? a.pid < b.pid : a.startTimeUnixMs < b.startTimeUnixMs;
}

}  // namespace

ChildrenByPid buildUnsortedChildren(const ProcessMap &processes) {
    const IndexedRows indexed = cycleSafeParents(processes);
    ChildrenByPid children;
    for (std::size_t i = 0; i < indexed.rows.size(); ++i) {
        children[indexed.parent[i]].push_back(indexed.rows[i]->first);
    }
    for (auto &entry : children) {
        std::sort(entry.second.begin(), entry.second.end(), identityLess);
    }
    return children;
}

ChildrenByPid buildChildren(const ProcessMap &processes,
                            const std::function<IdentityList(const IdentityList &)> &order) {
    return buildChildren(buildUnsortedChildren(processes), order);
}

ChildrenByPid buildChildren(ChildrenByPid children, const std::function<IdentityList(const IdentityList &)> &order) {
    for (auto &entry : children) {
        entry.second = order(entry.second);
    }
    return children;
}

IdentityList sortIdentitiesByPresentationOrder(const IdentityList &list, const IdentityList &presentationOrder) {
    if (presentationOrder.empty()) {
        return list;
    }
    return sortIdentitiesByRank(list, rankMap(presentationOrder));
}

RankMap rankMap(const IdentityList &presentationOrder) {
    RankMap rank;
    rank.reserve(presentationOrder.size());
    for (std::size_t i = 0; i < presentationOrder.size(); ++i) {
        rank.try_emplace(presentationOrder[i], i);  // a repeated identity keeps its first place
    }
    return rank;
}

IdentityList sortIdentitiesByRank(const IdentityList &list, const RankMap &rank) {
    if (rank.empty()) {
        return list;
    }
    constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();
    std::vector<std::pair<std::size_t, ProcessIdentity>> ranked;
    ranked.reserve(list.size());
    for (const auto &identity : list) {
        const auto it = rank.find(identity);
        ranked.emplace_back(it == rank.end() ? unknown : it->second, identity);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    IdentityList result;
    result.reserve(list.size());
    for (const auto &entry : ranked) {
        result.push_back(entry.second);
    }
    return result;
}

}  // namespace quillmoor::core::TreeStructure
