// Publishing display snapshots with the tree diff from the previous one, and the outline's consumption of them.
#include "Store/ProcessStore.h"

#include "Diff/TreeDiffEngine.h"

namespace quillmoor::core {

void ProcessStore::publishDisplaySnapshot(bool sameIdentitySet, bool hasStructuralMutation, bool metricsOnlyMutations,
                                          bool orderChanged) {
    const DisplayTreeSnapshot &next = rebuildDisplaySnapshotReturning();
    const bool pending = lastTreeDiff_.has_value();

    TreeDiff diff;
    bool metricOnly = false;
    if (isFrozen_) {
        // A frozen tree keeps its rows in place: the outline only refreshes metrics and never patches.
        metricOnly = sameIdentitySet && !hasStructuralMutation && metricsOnlyMutations && !orderChanged;
        diff.toVersion = next.version;
        diff.operations.emplace_back(TreePatch::UpdateVisibleMetrics{next.visiblePreorder});
        diff.summary.isMetricOnly = metricOnly;
    } else {
        // The outline diffs again with its own expansion, pointer and scrolling state.
        const TreePatchInteractionContext quiet{false, false, std::nullopt};
        const DisplayTreeSnapshot *previous = previousDisplayTreeSnapshot_ ? &*previousDisplayTreeSnapshot_ : nullptr;
        diff = TreeDiffEngine::diff(previous, next, expandedIdentities_, quiet);
        metricOnly = diff.summary.isMetricOnly;
    }

    // The span start survives while a diff is pending; otherwise the span begins at the last publication.
    SharedDisplayTreeSnapshot from =
        pending ? std::move(lastTreeDiffFromSnapshot_) : std::move(previousDisplayTreeSnapshot_);
    if (isFrozen_) diff.fromVersion = from ? from->version : 0;
    previousDisplayTreeSnapshot_ = currentDisplayTreeSnapshot_;  // shared, not copied
    lastTreeDiffFromSnapshot_ = std::move(from);
    pendingDiffSpanIsMetricOnly_ = pending ? (pendingDiffSpanIsMetricOnly_ && metricOnly) : metricOnly;
    const TreeDiffSummary summary = diff.summary;
    lastTreeDiff_ = std::move(diff);

    const bool metricPoll = sameIdentitySet && !hasStructuralMutation && metricsOnlyMutations;
    if (isFrozen_) {
        lastUpdateWasMetricOnly_ = metricOnly;
        lastUpdateWasOrderOnly_ = false;
    } else if (summary.isMetricOnly) {
        lastUpdateWasMetricOnly_ = true;
        lastUpdateWasOrderOnly_ = false;
    } else if (summary.isOrderOnly) {
        lastUpdateWasMetricOnly_ = false;
        lastUpdateWasOrderOnly_ = true;
    } else if (summary.requiresFullReload) {
        lastUpdateWasMetricOnly_ = false;
        lastUpdateWasOrderOnly_ = false;
    } else {
        lastUpdateWasMetricOnly_ = metricPoll && !orderChanged;
        lastUpdateWasOrderOnly_ = metricPoll && orderChanged;
    }
}

std::optional<ProcessStore::ConsumedTreeDiff> ProcessStore::consumeTreeDiff() {
    if (!lastTreeDiff_ || !currentDisplayTreeSnapshot_) return std::nullopt;
    ConsumedTreeDiff result{std::move(*lastTreeDiff_), std::move(lastTreeDiffFromSnapshot_), currentDisplayTreeSnapshot_};
    lastTreeDiff_.reset();
    lastTreeDiffFromSnapshot_.reset();
    pendingDiffSpanIsMetricOnly_ = true;
    return result;
}

void ProcessStore::restartTreeDiffAtCurrentSnapshot() {
    lastTreeDiff_.reset();
    lastTreeDiffFromSnapshot_.reset();
    pendingDiffSpanIsMetricOnly_ = true;
    if (currentDisplayTreeSnapshot_) previousDisplayTreeSnapshot_ = currentDisplayTreeSnapshot_;
}

TreeReloadAnimation ProcessStore::consumeReloadAnimation() {
    const TreeReloadAnimation animation = treeReloadAnimation_;
    treeReloadAnimation_ = TreeReloadAnimation::none;
    return animation;
}

}  // namespace quillmoor::core
