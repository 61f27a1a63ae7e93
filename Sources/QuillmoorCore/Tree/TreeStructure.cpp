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

ParentPidByIdentity cycleSafeParentPids(const ProcessMap &processes) {
    PidSet activePids;
    activePids.reserve(processes.size());
    for (const auto &entry : processes) {
        activePids.insert(entry.first.pid);
    }
    const auto byPid = identityByPid(processes);
    ParentPidByIdentity resolved;
    resolved.reserve(processes.size());
    for (const auto &[identity, summary] : processes) {
        resolved.emplace(identity, resolvedParentPid(summary, activePids));
    }

    ParentPidByIdentity result;
    result.reserve(processes.size());
    PidSet visited;
    for (const auto &[identity, summary] : processes) {
        const int32_t own = resolved.at(identity);
        int32_t parent = own;
        if (own > 0) {
            visited.clear();
            visited.insert(identity.pid);
            int32_t p = own;
            while (true) {
                if (visited.contains(p)) {
                    parent = fallbackParentPid(summary, activePids);
                    break;
                }
                visited.insert(p);
                const auto holder = byPid.find(p);
                if (holder == byPid.end()) {
                    break;
                }
                const auto next = resolved.find(holder->second);
                if (next == resolved.end() || next->second <= 0) {
                    break;
                }
                p = next->second;
            }
        }
        result.emplace(identity, parent);
    }
    return result;
}

namespace {

bool identityLess(const ProcessIdentity &a, const ProcessIdentity &b) {
    return a.pid != b.pid ? a.pid < b.pid : a.startTimeUnixMs < b.startTimeUnixMs;
}

}  // namespace

ChildrenByPid buildUnsortedChildren(const ProcessMap &processes) {
    ChildrenByPid children;
    for (const auto &[identity, parent] : cycleSafeParentPids(processes)) {
        children[parent].push_back(identity);
    }
    for (auto &entry : children) {
        std::sort(entry.second.begin(), entry.second.end(), identityLess);
    }
    return children;
}

ChildrenByPid buildChildren(const ProcessMap &processes,
                            const std::function<IdentityList(const IdentityList &)> &order) {
    ChildrenByPid children = buildUnsortedChildren(processes);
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
