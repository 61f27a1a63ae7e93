// The store's tree ordering: sort comparison over its settings, subtree metrics cache, children maps,
// re-sorting after a sort change, the display order of the current source and the display snapshot build.
#include "Store/ProcessStore.h"

#include "Tree/DisplayTreeSnapshotBuilder.h"
#include "Tree/SubtreeAggregation.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core {

// This and the six static methods after it pass straight through to the tree helpers, so tree
// shape rules are changed there and not here.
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

// Fills the cache on first read from whichever rows are current then, although the method is
// const. Code that changes those rows or the network maps has to refill or drop the cache, or
// later reads return old totals. The reference points into the cached map, so don't hold it across
// a refill.
const SubtreeMetricsMap &ProcessStore::subtreeMetrics() const {
    if (!tree_.subtreeMetricsCache()) {
        tree_.cacheSubtreeMetrics(std::make_shared<const SubtreeMetricsMap>(subtreeMetrics(processesByIdentity())));
    }
    return *tree_.subtreeMetricsCache();
}

// Computes from the rows handed in but takes network figures from the maps held now, so new maps
// must be in place before this is called. applyNetworkMetrics keeps that order.
SubtreeMetricsMap ProcessStore::subtreeMetrics(const ProcessMap &processes) const {
    return SubtreeAggregation::subtreeMetrics(processes, network_.metrics(), network_.treeRates());
}

TreeSortComparator ProcessStore::comparator() const {
    // Static, so the address passed below stays valid after this function returns.
    static const SubtreeMetricsMap noSubtreeMetrics;
    const TreeSortMode mode = tree_.sortMode();
    // Only the tree modes fill the cache; the others never touch it.
    return TreeSortComparator(mode, tree_.sortDirection(), isSubtreeColumn(mode) ? &subtreeMetrics() : &noSubtreeMetrics,
                              &network_.metrics());
}

// Builds a comparator for a single pair. To sort a list use sortedIdentities, which builds one for
// the whole list.
bool ProcessStore::sortCompare(const ProcessSummary &lhs, const ProcessSummary &rhs) const { return comparator()(lhs, rhs); }

IdentityList ProcessStore::sortedIdentities(const IdentityList &list, const ProcessMap &summaries) const {
    return comparator().sorted(list, summaries);
}

void ProcessStore::rebuildLiveChildren(const ChildrenByPid *unsortedChildren) {
    live_.rebuildChildren(unsortedChildren);
}

// Re-sorts one order only: the browsed one, the frozen one or the live one. The order has to be
// stored before the snapshot is rebuilt, because the build reads it back through
// displayOrderForSnapshot.
void ProcessStore::resortDisplayOrder() {
    if (!browse_.isActive()) {
        if (tree_.isFrozen()) {
            // The live order keeps its earlier arrangement here; just the frozen copy is sorted.
            tree_.setFrozenOrder(sortedIdentities(tree_.frozenOrder(), live_.rows()));
        } else {
            live_.setOrder(sortedIdentities(live_.order(), live_.rows()));
        }
        rebuildLiveChildren();
    } else {
        browse_.resort(comparator());
    }
    // Replaces the current snapshot without calling tree_.publish, so this step leaves no pending
    // diff for the outline.
    rebuildDisplaySnapshotReturning();
    setLastUpdateKind(false, false);
}

// A focused subtree comes first, then the browsed order, then the live or frozen one. If the
// focused root yields no subtree, the code falls through to the whole order.
IdentityList ProcessStore::displayOrderForSnapshot() const {
    if (const auto &focused = tree_.focused()) {
        if (const auto subtree = subtreeIdentities(*focused, childrenByParent(), processesByIdentity())) {
            // The set carries no display order, so the subtree is sorted anew on each build,
            // whether its rows are live or browsed.
            return sortedIdentities(IdentityList(subtree->begin(), subtree->end()), processesByIdentity());
        }
    }
    if (browse_.isActive()) {
        return browse_.order();
    }
    return tree_.liveOrder(live_.order());
}

const DisplayTreeSnapshot &ProcessStore::rebuildDisplaySnapshotReturning() {
    const DisplayTreeSnapshot &built = buildDisplaySnapshot();
    note(Change::displayTree);
    return built;
}

// Builds on demand for readers and notes no change, unlike rebuildDisplaySnapshotReturning, so a
// mere read isn't reported as a display tree change.
void ProcessStore::ensureDisplaySnapshot() const {
    if (!tree_.current()) buildDisplaySnapshot();
}

const DisplayTreeSnapshot &ProcessStore::buildDisplaySnapshot() const {
    const IdentityList order = displayOrderForSnapshot();
    return tree_.setCurrent(DisplayTreeSnapshotBuilder::build({.revision = tree_.nextRevision(),
                                                       .version = live_.version(),
                                                       .processesByIdentity = sharedProcessesByIdentity(),
                                                       .rawChildrenByPid = childrenByParent(),
                                                       .displayOrder = order,
                                                       .rowStates = presentedRowStates(),
                                                       .searchQuery = tree_.searchQuery(),
                                                       .focusedIdentity = tree_.focused(),
                                                       .isFrozen = tree_.isFrozen(),
                                                       .isBrowsingSavedSnapshot = isBrowsingSavedSnapshot(),
                                                       .sortMode = tree_.sortMode(),
                                                       .sortDirection = tree_.sortDirection()}));
}

}  // namespace quillmoor::core
