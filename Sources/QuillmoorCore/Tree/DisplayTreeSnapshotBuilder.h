// Builds a display tree snapshot from the store's maps: search, roots, visible children and pre-order.
#pragma once

#include <functional>

#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/SharedProcessMap.h"

namespace quillmoor::core::DisplayTreeSnapshotBuilder {

struct Input {
    uint64_t revision = 0;
    uint64_t version = 0;
    SharedProcessMap processesByIdentity;  // shared with the snapshot, not copied
    const ChildrenByPid &rawChildrenByPid;  // cycle-safe and ordered
    const IdentityList &displayOrder;
    const RowStateMap &rowStates;
    const QString &searchQuery;
    std::optional<ProcessIdentity> focusedIdentity;
    bool isFrozen = false;
    bool isBrowsingSavedSnapshot = false;
    TreeSortMode sortMode = TreeSortMode::treeCPU;
    TreeSortDirection sortDirection = TreeSortDirection::descending;
};

DisplayTreeSnapshot build(const Input &input);

// One identity per pid, the newest holder of a reused pid winning.
std::unordered_map<int32_t, ProcessIdentity> identityByPid(const ProcessMap &processes);

// Each root and then its children's pre-orders; an identity is visited once, so a loop ends the walk.
using ChildrenOf = std::function<const IdentityList &(const ProcessIdentity &)>;
IdentityList preorderTraversal(const IdentityList &roots, const ChildrenOf &childrenOf);

}  // namespace quillmoor::core::DisplayTreeSnapshotBuilder
