// Hand-made display trees for the diff tests: a forest given as (row, parent) pairs in display order.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "Tree/DisplayTreeSnapshotBuilder.h"

namespace quillmoor::core::testing {

struct ForestRow {
    ProcessIdentity identity;
    std::optional<ProcessIdentity> parent;
};

// Rows without a parent are roots; each parent's children keep the order in which they are listed.
inline DisplayTreeSnapshot forest(const std::vector<ForestRow> &rows, uint64_t version = 1,
                                  DisplayTreeContext context = {}) {
    DisplayTreeSnapshot tree;
    tree.version = version;
    tree.revision = version;
    tree.context = std::move(context);
    for (const auto &r : rows) {
        tree.parentByIdentity[r.identity] = r.parent;
        if (r.parent) {
            tree.childrenByParentPid[r.parent->pid].push_back(r.identity);
        } else {
            tree.roots.push_back(r.identity);
            tree.childrenByParentPid[0].push_back(r.identity);
        }
        tree.summariesByIdentity.mutate().insert_or_assign(
            r.identity, ProcessSummary::make({.identity = r.identity, .ppid = r.parent ? r.parent->pid : 0}));
    }
    tree.visiblePreorder = DisplayTreeSnapshotBuilder::preorderTraversal(
        tree.roots, [&tree](const ProcessIdentity &identity) -> const IdentityList & { return tree.children(identity); });
    return tree;
}

// A flat group of children under one root: root 1 with the given child pids in order.
inline DisplayTreeSnapshot group(const std::vector<int32_t> &childPids, uint64_t version = 1) {
    auto identity = [](int32_t pid) { return ProcessIdentity{pid, 1000}; };
    std::vector<ForestRow> rows{{identity(1), std::nullopt}};
    for (int32_t pid : childPids) rows.push_back({identity(pid), identity(1)});
    return forest(rows, version);
}

}  // namespace quillmoor::core::testing
