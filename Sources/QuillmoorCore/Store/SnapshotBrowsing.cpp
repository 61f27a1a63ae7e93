// A saved snapshot browsed in place of the live tree: its rows and their order, and the marks the
// comparison with the live rows gives them.
#include "Store/SnapshotBrowsing.h"

#include "Tree/TreeStructure.h"

namespace quillmoor::core {

void SnapshotBrowsing::enter(const SavedTreeSnapshot &saved, bool compareWithLive) {
    snapshot = saved;
    comparesWithLive = compareWithLive;
    ProcessMap &taken = rows.mutate();
    taken.clear();
    for (const auto &row : saved.processes) taken.try_emplace(row.identity, row);
    rowStates.clear();
}

void SnapshotBrowsing::arrange(const TreeSortComparator &sort) {
    rebuildChildren(sort);
    IdentityList all;
    all.reserve(rows->size());
    for (const auto &entry : rows) all.push_back(entry.first);
    order = sort.sorted(all, rows);
}

void SnapshotBrowsing::rebuildChildren(const TreeSortComparator &sort) {
    children = TreeStructure::buildChildren(rows, [&](const IdentityList &list) { return sort.sorted(list, rows); });
}

void SnapshotBrowsing::leave() {
    snapshot.reset();
    comparison.reset();
    comparesWithLive = true;
    rows.mutate().clear();
    children.clear();
    order.clear();
    rowStates.clear();
}

void SnapshotBrowsing::takeComparison(TreeSnapshotComparison compared) {
    comparison = std::move(compared);
    ++comparisonToken;
}

bool SnapshotBrowsing::applyComparisonMarks() {
    if (!comparison) return false;
    bool changed = false;
    for (const auto &entry : rows) {
        const RowPresentationState state = comparison->endedIdentities.contains(entry.first)
                                               ? RowPresentationState::snapshotEnded
                                               : RowPresentationState::live;
        const auto [it, inserted] = rowStates.try_emplace(entry.first, state);
        if (inserted || it->second != state) {
            it->second = state;
            changed = true;
        }
    }
    return changed;
}

}  // namespace quillmoor::core
