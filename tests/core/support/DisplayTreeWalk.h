// Walks a display tree from its roots through its children lists, as an outline opens it, and says what is
// wrong with it: a row met twice (a loop, or a row under two parents), a row under a parent other than the one
// its parent entry names, or a walk that is not the tree's pre-order; and the subtree totals that tree gives.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core::testing {

inline std::string describe(const ProcessIdentity &identity) {
    return std::to_string(identity.pid) + "@" + std::to_string(identity.startTimeUnixMs);
}

// The rows a subtree focus on `root` shows: the root, and under each row that holds its pid (the newest
// holder of a reused pid) the rows listed under that pid. None when the root is not a row.
inline std::optional<IdentitySet> focusedSubtree(const ProcessIdentity &root, const ChildrenByPid &children,
                                                 const ProcessMap &rows) {
    if (!rows.contains(root)) return std::nullopt;
    const auto holders = TreeStructure::identityByPid(rows);
    IdentitySet subtree{root};
    IdentityList open{root};
    while (!open.empty()) {
        const ProcessIdentity row = open.back();
        open.pop_back();
        // The list under pid 0 holds the rows without a parent, never the children of a row with pid 0.
        if (row.pid == 0) continue;
        const auto holder = holders.find(row.pid);
        const auto listed = children.find(row.pid);
        if (holder == holders.end() || holder->second != row || listed == children.end()) continue;
        for (const ProcessIdentity &child : listed->second) {
            if (subtree.insert(child).second) open.push_back(child);
        }
    }
    return subtree;
}

// Each shown row's totals as the shown tree gives them: its own figures plus the totals of the rows shown under
// it (network rates left out). Every row of a sound tree is in its pre-order, each after its parent.
inline std::unordered_map<ProcessIdentity, SubtreeMetrics> shownTreeTotals(const DisplayTreeSnapshot &tree) {
    const ProcessMap &rows = tree.summariesByIdentity.get();
    std::unordered_map<ProcessIdentity, SubtreeMetrics> totals;
    for (auto it = tree.visiblePreorder.rbegin(); it != tree.visiblePreorder.rend(); ++it) {
        const ProcessSummary &row = rows.at(*it);
        SubtreeMetrics sum{row.cpuPercent, row.gpuPercent, row.rssBytes, 0, 0, 0};
        for (const ProcessIdentity &child : tree.children(std::optional(*it))) {
            const SubtreeMetrics &below = totals.at(child);
            sum.treeCPU += below.treeCPU;
            sum.treeGPU += below.treeGPU;
            sum.treeRSS += below.treeRSS;
            sum.descendantCount += below.descendantCount + 1;
        }
        totals.emplace(*it, sum);
    }
    return totals;
}

struct DisplayTreeWalk {
    IdentityList order;  // every row met, in the order met
    std::optional<std::string> failure;

    static DisplayTreeWalk of(const DisplayTreeSnapshot &tree) {
        DisplayTreeWalk walk;
        IdentitySet met;
        // Per level the list being walked, its parent and the next position in it; no recursion, however deep.
        struct Level {
            const IdentityList *list;
            std::optional<ProcessIdentity> parent;
            size_t next;
        };
        std::vector<Level> stack{{&tree.roots, std::nullopt, 0}};
        while (!stack.empty() && !walk.failure) {
            Level &level = stack.back();
            if (level.next >= level.list->size()) {
                stack.pop_back();
                continue;
            }
            const ProcessIdentity row = (*level.list)[level.next++];
            const std::optional<ProcessIdentity> parent = level.parent;
            if (!met.insert(row).second) {
                walk.failure = "row " + describe(row) + " is met twice";
                break;
            }
            walk.order.push_back(row);
            const auto up = tree.parentByIdentity.find(row);
            if (up == tree.parentByIdentity.end()) {
                walk.failure = "row " + describe(row) + " has no parent entry";
            } else if (parent && up->second != parent) {
                walk.failure = "row " + describe(row) + " is listed under " + describe(*parent) +
                               " but its parent entry names another";
            }
            stack.push_back({&tree.children(std::optional(row)), row, 0});
        }
        for (const ProcessIdentity &root : tree.roots) {
            if (walk.failure) break;
            // A root may name a parent that is not shown (an orphan under pid 1 while a search hides pid 1).
            const auto up = tree.parentByIdentity.find(root);
            if (up != tree.parentByIdentity.end() && up->second && met.contains(*up->second)) {
                walk.failure = "root " + describe(root) + " names the shown row " + describe(*up->second) + " as parent";
            }
        }
        if (!walk.failure && walk.order != tree.visiblePreorder) walk.failure = "the walk is not the visible pre-order";
        return walk;
    }
};

}  // namespace quillmoor::core::testing
