// Browsing a saved snapshot in place of the live tree, optionally compared with the live rows. Polling goes
// on underneath; the browsed rows' marks live apart from the live tree's, which stay as they were.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

namespace quillmoor::core {

void ProcessStore::enterBrowsingSavedSnapshot(const SavedTreeSnapshot &snapshot, bool compareWithLive) {
    const Batch batch(*this);
    clearNetworkMetrics();
    note(Change::browsing);
    if (browse_.enter(snapshot, compareWithLive)) note(Change::rowStates);
    // Made once the browsed rows are the current source: the tree sorts read their totals.
    browse_.arrange(comparator());
    if (compareWithLive) {
        refreshBrowsingComparison();
        // The same comparison as before marks nothing on refreshing, and entering dropped the marks.
        if (browse_.applyComparisonMarks()) note(Change::rowStates);
    }
    setLastUpdateKind(false, false);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::exitBrowsingSavedSnapshot() {
    const Batch batch(*this);
    if (browse_.isActive() || browse_.comparison()) note(Change::browsing);
    if (!browse_.rowStates().empty()) note(Change::rowStates);
    browse_.leave();
    // The cache may hold the browsed rows' figures; the live tree's come from its own rows again.
    tree_.dropSubtreeMetrics();
    setLastUpdateKind(false, false);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::setBrowseRowStates(const RowStateMap &states) {
    if (!browse_.isActive() || browse_.rowStates() == states) return;
    const Batch batch(*this);
    browse_.setRowStates(states);
    note(Change::rowStates);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::refreshBrowsingComparison() {
    if (browse_.comparesWithLive()) {
        std::optional<TreeSnapshotComparison> fresh = browse_.freshComparison(live_.rows());
        if (!fresh) return;
        const Batch batch(*this);
        note(Change::browsing);
        if (browse_.takeComparison(std::move(*fresh))) note(Change::rowStates);
        return;
    }
    const Batch batch(*this);
    if (browse_.dropComparison()) note(Change::browsing);
}

}  // namespace quillmoor::core
