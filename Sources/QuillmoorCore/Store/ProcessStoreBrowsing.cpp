// Browsing a saved snapshot in place of the live tree, optionally compared with the live rows. Polling goes
// on underneath; the browsed rows' marks live apart from the live tree's, which stay as they were.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

namespace quillmoor::core {

void ProcessStore::enterBrowsingSavedSnapshot(const SavedTreeSnapshot &snapshot, bool compareWithLive) {
    const Batch batch(*this);
    clearNetworkMetrics();
    note(Change::browsing);
    if (!browse_.rowStates.empty()) note(Change::rowStates);
    browse_.enter(snapshot, compareWithLive);
    // Made once the browsed rows are the current source: the tree sorts read their totals.
    browse_.arrange(comparator());
    if (compareWithLive) {
        refreshBrowsingComparison();
        if (browse_.applyComparisonMarks()) note(Change::rowStates);
    } else {
        browse_.comparison.reset();
    }
    setLastUpdateKind(false, false);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::exitBrowsingSavedSnapshot() {
    const Batch batch(*this);
    if (browse_.snapshot || browse_.comparison) note(Change::browsing);
    if (!browse_.rowStates.empty()) note(Change::rowStates);
    browse_.leave();
    // The cache may hold the browsed rows' figures; the live tree's come from its own rows again.
    tree_.subtreeMetricsCache.reset();
    setLastUpdateKind(false, false);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::setBrowseRowStates(const RowStateMap &states) {
    if (!browse_.snapshot || browse_.rowStates == states) return;
    const Batch batch(*this);
    browse_.rowStates = states;
    note(Change::rowStates);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::refreshBrowsingComparison() {
    if (browse_.comparesWithLive && browse_.snapshot) {
        TreeSnapshotComparison comparison = TreeSnapshotComparison::compare(*browse_.snapshot, live_.rows);
        if (browse_.comparison == comparison) return;
        const Batch batch(*this);
        browse_.takeComparison(std::move(comparison));
        note(Change::browsing);
        if (browse_.applyComparisonMarks()) note(Change::rowStates);
        return;
    }
    const Batch batch(*this);
    assignNoted(browse_.comparison, std::optional<TreeSnapshotComparison>(), Change::browsing);
}

}  // namespace quillmoor::core
