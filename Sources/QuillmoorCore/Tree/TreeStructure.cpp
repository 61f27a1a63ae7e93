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
    // The process table never lists pid 0 here, but a child of it (kthreadd, or anything entered into a
    // container from outside) is a root as it is where pid 0 is listed; the engine's totals of pid 1 count
    // it so, and hanging it under pid 1 would show pid 1 with less than its children add up to.
    if (candidate == 0 || activePids.contains(candidate)) {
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
    HolderByPid sharedPidHolders;   // the newest row of each pid that several rows hold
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
    const std::size_t count = out.rows.size();
    // One row per pid, the newest holder of a reused pid winning (as identityByPid).
    std::unordered_map<int32_t, std::size_t> indexByPid;
    indexByPid.reserve(count);
    out.resolved.resize(count);
    std::vector<int32_t> sharedPids;
    for (std::size_t i = 0; i < count; ++i) {
        const ProcessIdentity &identity = out.rows[i]->first;
        auto [it, inserted] = indexByPid.try_emplace(identity.pid, i);
        if (!inserted) {
            sharedPids.push_back(identity.pid);
            if (identity.startTimeUnixMs > out.rows[it->second]->first.startTimeUnixMs) it->second = i;
        }
        out.resolved[i] = resolvedParentPid(out.rows[i]->second, activePids);
    }
    for (const int32_t pid : sharedPids) out.sharedPidHolders.insert_or_assign(pid, out.rows[indexByPid.at(pid)]->first);

    // A walk upwards goes from a row to the holder of its resolved parent pid, and from there on from
    // holder to holder: `next` is that step, `none` where the walk stops (no parent, or no row holds it).
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> next(count, none);
    for (std::size_t i = 0; i < count; ++i) {
        // A negative pid (only a document holds one) is a parent like any other: a loop through it is cut too.
        if (out.resolved[i] == 0) continue;
        if (const auto holder = indexByPid.find(out.resolved[i]); holder != indexByPid.end()) {
            next[i] = holder->second;
        }
    }

    // Each holder's fate, settled once: a walk that meets a holder of known fate shares it, so every holder is
    // passed by one walk only and the whole pass stays linear, however long the loops and the paths into them.
    enum class Fate : uint8_t { unknown, onPath, loopFree, loops };
    std::vector<Fate> fate(count, Fate::unknown);
    std::vector<std::size_t> path;
    for (const auto &[pid, start] : indexByPid) {
        if (fate[start] != Fate::unknown) continue;
        path.clear();
        std::size_t at = start;
        while (at != none && fate[at] == Fate::unknown) {
            fate[at] = Fate::onPath;
            path.push_back(at);
            at = next[at];
        }
        // Meeting the path itself is a loop; the rows leading into it loop as well.
        const Fate settled = at == none ? Fate::loopFree : fate[at] == Fate::onPath ? Fate::loops : fate[at];
        for (const std::size_t h : path) fate[h] = settled;
    }

    // An older holder of a reused pid walks from its parent's holder, and loops when that walk meets a loop or
    // the holder of its own pid. The loop-free holders form a forest (each under its `next`); numbering it in
    // pre-order tells in constant time whether a holder lies on the walk up from another.
    std::vector<std::size_t> enter;
    std::vector<std::size_t> leave;
    const auto numberLoopFreeForest = [&] {
        std::vector<std::size_t> firstChild(count, none);
        std::vector<std::size_t> sibling(count, none);
        std::vector<std::size_t> roots;
        for (const auto &[pid, h] : indexByPid) {
            if (fate[h] != Fate::loopFree) continue;
            if (next[h] == none) {
                roots.push_back(h);
            } else {
                sibling[h] = firstChild[next[h]];
                firstChild[next[h]] = h;
            }
        }
        enter.assign(count, 0);
        leave.assign(count, 0);
        std::size_t clock = 0;
        std::vector<std::pair<std::size_t, std::size_t>> stack;  // holder, child to visit next
        for (const std::size_t root : roots) {
            enter[root] = clock++;
            stack.emplace_back(root, firstChild[root]);
            while (!stack.empty()) {
                auto &[holder, child] = stack.back();
                if (child == none) {
                    leave[holder] = clock;
                    stack.pop_back();
                    continue;
                }
                const std::size_t visit = child;
                child = sibling[visit];
                enter[visit] = clock++;
                stack.emplace_back(visit, firstChild[visit]);
            }
        }
    };
    const auto onWalkUpFrom = [&](std::size_t holder, std::size_t from) {
        return enter[holder] <= enter[from] && enter[from] < leave[holder];
    };

    out.parent.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t ownHolder = indexByPid.at(out.rows[i]->first.pid);
        const std::size_t first = next[i];
        bool loops = false;
        if (ownHolder == i) {
            loops = fate[i] == Fate::loops;
        } else if (first != none) {
            if (fate[first] == Fate::loops) {
                loops = true;
            } else if (fate[ownHolder] == Fate::loopFree) {
                if (enter.empty()) numberLoopFreeForest();
                loops = onWalkUpFrom(ownHolder, first);
            }
        }
        out.parent[i] = loops ? fallbackParentPid(out.rows[i]->second, activePids) : out.resolved[i];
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

ChildrenByPid buildUnsortedChildren(const ProcessMap &processes, HolderByPid *sharedPidHolders) {
    IndexedRows indexed = cycleSafeParents(processes);
    if (sharedPidHolders) *sharedPidHolders = std::move(indexed.sharedPidHolders);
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
