// Browsing a saved snapshot in place of the live tree, optionally compared with the live rows. Polling goes
// on underneath; the browsed rows' marks live apart from the live tree's, which stay as they were.
#include "Store/ProcessStore.h"

namespace quillmoor::core {

void ProcessStore::enterBrowsingSavedSnapshot(const SavedTreeSnapshot &snapshot, bool compareWithLive) {
    const Batch batch(*this);
    clearNetworkMetrics();
    note(Change::browsing);
    if (!browseRowStates_.empty()) note(Change::rowStates);
    browsingSavedSnapshot_ = snapshot;
    browseComparesWithLive_ = compareWithLive;
    browseProcessesByIdentity_.mutate().clear();
    // A snapshot that repeats an identity keeps its first row for it.
    for (const auto &row : snapshot.processes) browseProcessesByIdentity_.mutate().try_emplace(row.identity, row);
    rebuildBrowseChildren();
    IdentityList order;
    order.reserve(browseProcessesByIdentity_->size());
    for (const auto &entry : browseProcessesByIdentity_) order.push_back(entry.first);
    browseDisplayOrder_ = sortedIdentities(order, browseProcessesByIdentity_);
    // Marks of an earlier browsed snapshot never carry over to this one.
    browseRowStates_.clear();
    if (compareWithLive) {
        refreshBrowsingComparison();
        applySnapshotBrowseRowStates();
    } else {
        browsingComparison_.reset();
    }
    setLastUpdateKind(false, false);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::exitBrowsingSavedSnapshot() {
    const Batch batch(*this);
    if (browsingSavedSnapshot_ || browsingComparison_) note(Change::browsing);
    if (!browseRowStates_.empty()) note(Change::rowStates);
    browsingSavedSnapshot_.reset();
    browsingComparison_.reset();
    browseComparesWithLive_ = true;
    browseProcessesByIdentity_.mutate().clear();
    browseChildrenByParent_.clear();
    browseDisplayOrder_.clear();
    browseRowStates_.clear();
    // The cache may hold the browsed rows' figures; the live tree's come from its own rows again.
    subtreeMetricsCache_.reset();
    setLastUpdateKind(false, false);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::setBrowseRowStates(const RowStateMap &states) {
    if (!browsingSavedSnapshot_ || browseRowStates_ == states) return;
    const Batch batch(*this);
    browseRowStates_ = states;
    note(Change::rowStates);
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::refreshBrowsingComparison() {
    if (browseComparesWithLive_ && browsingSavedSnapshot_) {
        TreeSnapshotComparison comparison =
            TreeSnapshotComparison::compare(*browsingSavedSnapshot_, liveProcessesByIdentity_);
        if (browsingComparison_ == comparison) return;
        const Batch batch(*this);
        browsingComparison_ = std::move(comparison);
        ++browseComparisonToken_;
        note(Change::browsing);
        applySnapshotBrowseRowStates();
        return;
    }
    const Batch batch(*this);
    assignNoted(browsingComparison_, std::optional<TreeSnapshotComparison>(), Change::browsing);
}

void ProcessStore::applySnapshotBrowseRowStates() {
    if (!browsingComparison_) return;
    for (const auto &entry : browseProcessesByIdentity_) {
        const RowPresentationState state = browsingComparison_->endedIdentities.contains(entry.first)
                                               ? RowPresentationState::snapshotEnded
                                               : RowPresentationState::live;
        const auto [it, inserted] = browseRowStates_.try_emplace(entry.first, state);
        if (inserted || it->second != state) {
            it->second = state;
            note(Change::rowStates);
        }
    }
}

}  // namespace quillmoor::core
