// A saved snapshot browsed in place of the live tree: its rows, children and order, the comparison with
// the live rows and the marks its rows carry, kept apart from the live tree's.
#pragma once

#include <optional>

#include "Tree/DisplayTreeSnapshot.h"
#include "Snapshots/SavedTreeSnapshot.h"
#include "Snapshots/TreeSnapshotComparison.h"
#include "Tree/SharedProcessMap.h"
#include "Tree/TreeSortComparator.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class SnapshotBrowsing {
public:
    bool isActive() const { return snapshot.has_value(); }
    // Takes the snapshot's rows; a repeated identity keeps its first row. Marks of an earlier snapshot never
    // carry over.
    void enter(const SavedTreeSnapshot &saved, bool compareWithLive);
    // Children lists and the order of the browsed rows by `sort`, which may read the browsed rows' totals.
    void arrange(const TreeSortComparator &sort);
    void rebuildChildren(const TreeSortComparator &sort);
    void leave();
    void takeComparison(TreeSnapshotComparison compared);
    // Marks the browsed rows ended or live by the comparison; false when no mark changed.
    bool applyComparisonMarks();

    std::optional<SavedTreeSnapshot> snapshot;
    std::optional<TreeSnapshotComparison> comparison;
    uint64_t comparisonToken = 0;
    bool comparesWithLive = true;
    SharedProcessMap rows;
    ChildrenByPid children;
    IdentityList order;
    RowStateMap rowStates;
};

}  // namespace quillmoor::core
