// A saved snapshot browsed in place of the live tree: its rows and their order, and the marks the
// comparison with the live rows gives them.
#include "Store/SnapshotBrowsing.h"

#include "Tree/TreeStructure.h"

namespace quillmoor::core {

// The order and children lists still belong to the earlier rows when this returns; arrange() has
// to follow before they are read.
bool SnapshotBrowsing::enter(const SavedTreeSnapshot &saved, bool compareWithLive) {
    snapshot_ = saved;
    comparesWithLive_ = compareWithLive;
    if (!compareWithLive) comparison_.reset();
    ProcessMap &taken = rows_.mutate();
    taken.clear();
    for (const auto &row : saved.processes) taken.try_emplace(row.identity, row);
    const bool hadMarks = !rowStates_.empty();
    rowStates_.clear();
    return hadMarks;
}

void SnapshotBrowsing::arrange(const TreeSortComparator &sort) {
    rebuildChildren(sort);
    IdentityList all;
    all.reserve(rows_->size());
    // Starts from the rows themselves, whereas resort() starts from the order already held and so
    // relies on an earlier arrange().
    for (const auto &entry : rows_) all.push_back(entry.first);
    order_ = sort.sorted(all, rows_);
}

void SnapshotBrowsing::resort(const TreeSortComparator &sort) {
    order_ = sort.sorted(order_, rows_);
    rebuildChildren(sort);
}

void SnapshotBrowsing::rebuildChildren(const TreeSortComparator &sort) {
    children_ = TreeStructure::buildChildren(rows_, [&](const IdentityList &list) { return sort.sorted(list, rows_); });
}

// The comparison token isn't reset: if it stood at 5, the next comparison taken gets 6, and a
// holder can't mistake it for one already shown.
void SnapshotBrowsing::leave() {
    snapshot_.reset();
    comparison_.reset();
    comparesWithLive_ = true;
    rows_.mutate().clear();
    children_.clear();
    order_.clear();
    rowStates_.clear();
}

std::optional<TreeSnapshotComparison> SnapshotBrowsing::freshComparison(const ProcessMap &live) const {
    if (!snapshot_) return std::nullopt;
    TreeSnapshotComparison compared = TreeSnapshotComparison::compare(*snapshot_, live);
    // With no comparison held this is unequal, so the first one is returned whatever it contains.
    if (comparison_ == compared) return std::nullopt;
    return compared;
}

bool SnapshotBrowsing::takeComparison(TreeSnapshotComparison compared) {
    comparison_ = std::move(compared);
    ++comparisonToken_;
    return applyComparisonMarks();
}

bool SnapshotBrowsing::dropComparison() {
    if (!comparison_) return false;
    comparison_.reset();
    return true;
}

bool SnapshotBrowsing::applyComparisonMarks() {
    if (!comparison_) return false;
    bool changed = false;
    // Walks the browsed rows, not the ended identities, so a mark can also turn back from ended to
    // live.
    for (const auto &entry : rows_) {
        const RowPresentationState state = comparison_->endedIdentities.contains(entry.first)
                                               ? RowPresentationState::snapshotEnded
                                               : RowPresentationState::live;
        const auto [it, inserted] = rowStates_.try_emplace(entry.first, state);
        // A newly added mark counts as a change even when it is live, so the first pass over
        // unmarked rows returns true and a repeat returns false.
        if (inserted || it->second != state) {
            it->second = state;
            changed = true;
        }
    }
    return changed;
}

}  // namespace quillmoor::core
