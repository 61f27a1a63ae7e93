// The store's tree ordering: sort comparison over its settings, subtree metrics cache, children maps,
// re-sorting after a sort change, the display order of the current source and the display snapshot build.
#include "Store/ProcessStore.h"

#include "Tree/DisplayTreeSnapshotBuilder.h"
#include "Tree/SubtreeAggregation.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core {

int32_t ProcessStore::resolvedParentPid(const ProcessSummary &summary, const PidSet &activePids) {
    return TreeStructure::resolvedParentPid(summary, activePids);
}

int32_t ProcessStore::fallbackParentPid(const ProcessSummary &summary, const PidSet &activePids) {
    return TreeStructure::fallbackParentPid(summary, activePids);
}

ParentPidByIdentity ProcessStore::cycleSafeParentPids(const ProcessMap &processes) {
    return TreeStructure::cycleSafeParentPids(processes);
}

ChildrenByPid ProcessStore::buildUnsortedChildren(const ProcessMap &processes) {
    return TreeStructure::buildUnsortedChildren(processes);
}

ChildrenByPid ProcessStore::buildChildren(const ProcessMap &processes,
                                          const std::function<IdentityList(const IdentityList &)> &order) {
    return TreeStructure::buildChildren(processes, order);
}

IdentityList ProcessStore::sortIdentitiesByPresentationOrder(const IdentityList &list,
                                                             const IdentityList &presentationOrder) {
    return TreeStructure::sortIdentitiesByPresentationOrder(list, presentationOrder);
}

TreeNetworkRatesMap ProcessStore::computeTreeNetworkRates(const ProcessMap &summaries,
                                                          const NetworkMetricsMap &ownMetrics) {
    return SubtreeAggregation::computeTreeNetworkRates(summaries, ownMetrics);
}

std::optional<IdentitySet> ProcessStore::subtreeIdentities(const ProcessIdentity &root,
                                                           const ChildrenByPid &childrenByParent,
                                                           const ProcessMap &processesByIdentity) {
    return SubtreeAggregation::subtreeIdentities(root, childrenByParent, processesByIdentity);
}

const SubtreeMetricsMap &ProcessStore::subtreeMetrics() const {
    if (!subtreeMetricsCache_) {
        subtreeMetricsCache_ = std::make_shared<const SubtreeMetricsMap>(subtreeMetrics(processesByIdentity()));
    }
    return *subtreeMetricsCache_;
}

SubtreeMetricsMap ProcessStore::subtreeMetrics(const ProcessMap &processes) const {
    return SubtreeAggregation::subtreeMetrics(processes, networkMetricsByIdentity_, treeNetworkRatesByIdentity_);
}

TreeSortComparator ProcessStore::comparator() const {
    static const SubtreeMetricsMap noSubtreeMetrics;
    const bool treeMode = sortMode_ == TreeSortMode::treeCPU || sortMode_ == TreeSortMode::treeGPU ||
                          sortMode_ == TreeSortMode::treeRSS || sortMode_ == TreeSortMode::treeNetIn ||
                          sortMode_ == TreeSortMode::treeNetOut;
    // Only the tree modes fill the cache; the others never touch it.
    return TreeSortComparator(sortMode_, sortDirection_, treeMode ? &subtreeMetrics() : &noSubtreeMetrics,
                              &networkMetricsByIdentity_);
}

bool ProcessStore::sortCompare(const ProcessSummary &lhs, const ProcessSummary &rhs) const { return comparator()(lhs, rhs); }

IdentityList ProcessStore::sortedIdentities(const IdentityList &list, const ProcessMap &summaries) const {
    return comparator().sorted(list, summaries);
}

void ProcessStore::rebuildLiveChildren(const ChildrenByPid *unsortedChildren) {
    const TreeStructure::RankMap rank = TreeStructure::rankMap(liveDisplayOrder_);
    const auto byRank = [&rank](const IdentityList &list) { return TreeStructure::sortIdentitiesByRank(list, rank); };
    liveChildrenByParent_ = unsortedChildren ? TreeStructure::buildChildren(*unsortedChildren, byRank)
                                             : TreeStructure::buildChildren(liveProcessesByIdentity_, byRank);
}

void ProcessStore::rebuildBrowseChildren() {
    const TreeSortComparator cmp = comparator();
    browseChildrenByParent_ = TreeStructure::buildChildren(
        browseProcessesByIdentity_, [&](const IdentityList &list) { return cmp.sorted(list, browseProcessesByIdentity_); });
}

void ProcessStore::resortDisplayOrder() {
    if (!browsingSavedSnapshot_) {
        IdentityList &order = isFrozen_ ? frozenDisplayOrder_ : liveDisplayOrder_;
        order = sortedIdentities(order, liveProcessesByIdentity_);
        rebuildLiveChildren();
    } else {
        browseDisplayOrder_ = sortedIdentities(browseDisplayOrder_, browseProcessesByIdentity_);
        rebuildBrowseChildren();
    }
    rebuildDisplaySnapshotReturning();
    setLastUpdateKind(false, false);
}

IdentityList ProcessStore::displayOrderForSnapshot() const {
    if (focusedIdentity_) {
        if (const auto subtree = subtreeIdentities(*focusedIdentity_, childrenByParent(), processesByIdentity())) {
            return sortedIdentities(IdentityList(subtree->begin(), subtree->end()), processesByIdentity());
        }
    }
    if (browsingSavedSnapshot_) {
        return browseDisplayOrder_;
    }
    return isFrozen_ ? frozenDisplayOrder_ : liveDisplayOrder_;
}

const DisplayTreeSnapshot &ProcessStore::rebuildDisplaySnapshotReturning() {
    const DisplayTreeSnapshot &built = buildDisplaySnapshot();
    note(Change::displayTree);
    return built;
}

void ProcessStore::ensureDisplaySnapshot() const {
    if (!currentDisplayTreeSnapshot_) buildDisplaySnapshot();
}

const DisplayTreeSnapshot &ProcessStore::buildDisplaySnapshot() const {
    const IdentityList order = displayOrderForSnapshot();
    ++displayTreeRevisionCounter_;
    currentDisplayTreeSnapshot_ = DisplayTreeSnapshotBuilder::build({.revision = displayTreeRevisionCounter_,
                                                                     .version = snapshotVersion_,
                                                                     .processesByIdentity = sharedProcessesByIdentity(),
                                                                     .rawChildrenByPid = childrenByParent(),
                                                                     .displayOrder = order,
                                                                     .rowStates = presentedRowStates(),
                                                                     .searchQuery = searchQuery_,
                                                                     .focusedIdentity = focusedIdentity_,
                                                                     .isFrozen = isFrozen_,
                                                                     .isBrowsingSavedSnapshot = isBrowsingSavedSnapshot(),
                                                                     .sortMode = sortMode_,
                                                                     .sortDirection = sortDirection_});
    return *currentDisplayTreeSnapshot_;
}

}  // namespace quillmoor::core
