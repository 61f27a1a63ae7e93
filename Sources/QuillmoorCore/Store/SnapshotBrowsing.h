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
    bool isActive() const { return snapshot_.has_value(); }
    // Takes the snapshot's rows; a repeated identity keeps its first row. Marks of an earlier snapshot never
    // carry over, nor does its comparison when this one is not compared. True when earlier marks were dropped.
    bool enter(const SavedTreeSnapshot &saved, bool compareWithLive);
    // Children lists and the order of the browsed rows by `sort`, which may read the browsed rows' totals.
    void arrange(const TreeSortComparator &sort);
    // The same order sorted again, for a changed sort.
    void resort(const TreeSortComparator &sort);
    void leave();

    // True while a snapshot compared with the live rows is browsed.
    bool comparesWithLive() const { return comparesWithLive_ && snapshot_.has_value(); }
    // The comparison with `live`, or nothing when it is the one held already.
    std::optional<TreeSnapshotComparison> freshComparison(const ProcessMap &live) const;
    // Holds the comparison and marks the browsed rows by it; true when a mark changed.
    bool takeComparison(TreeSnapshotComparison compared);
    // True when there was one.
    bool dropComparison();
    // Marks the browsed rows ended or live by the comparison; false when no mark changed.
    bool applyComparisonMarks();
    void setRowStates(const RowStateMap &states) { rowStates_ = states; }

    const std::optional<SavedTreeSnapshot> &snapshot() const { return snapshot_; }
    const std::optional<TreeSnapshotComparison> &comparison() const { return comparison_; }
    // Moves on with each comparison taken, so a holder can tell a new one from the one it has shown.
    uint64_t comparisonToken() const { return comparisonToken_; }
    const SharedProcessMap &rows() const { return rows_; }
    const ChildrenByPid &children() const { return children_; }
    const IdentityList &order() const { return order_; }
    const RowStateMap &rowStates() const { return rowStates_; }

private:
    void rebuildChildren(const TreeSortComparator &sort);

    std::optional<SavedTreeSnapshot> snapshot_;
    std::optional<TreeSnapshotComparison> comparison_;
    uint64_t comparisonToken_ = 0;
    bool comparesWithLive_ = true;
    SharedProcessMap rows_;
    ChildrenByPid children_;
    IdentityList order_;
    RowStateMap rowStates_;
};

}  // namespace quillmoor::core
