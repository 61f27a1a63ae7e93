// Poll ingestion: each poll's rows replace the live tree (or patch it while frozen), re-ordered with
// hysteresis, with spawn auto-expansion, the ended selection kept for the inspector, metric histories,
// the first expansion, the focus kept on an existing row, and a published display snapshot.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

#include <algorithm>
#include <unordered_set>

#include "Model/ProcessMetricHistory.h"
#include "Store/PidIndex.h"
#include "Store/SpawnParentLookup.h"
#include "Tree/SubtreeAggregation.h"
#include "Tree/TreeStructure.h"
#include "Tree/MetricSortHysteresis.h"

namespace quillmoor::core {
namespace {

bool isTreeSortMode(TreeSortMode mode) {
    return mode == TreeSortMode::treeCPU || mode == TreeSortMode::treeGPU || mode == TreeSortMode::treeRSS ||
           mode == TreeSortMode::treeNetIn || mode == TreeSortMode::treeNetOut;
}

IdentityList keysOf(const ProcessMap &map) {
    IdentityList keys;
    keys.reserve(map.size());
    for (const auto &entry : map) keys.push_back(entry.first);
    return keys;
}

bool sameMembers(const IdentityList &a, const IdentityList &b) {
    // Most polls keep the order as it was: comparing the lists spares hashing every row twice.
    if (a == b) return true;
    return IdentitySet(a.begin(), a.end()) == IdentitySet(b.begin(), b.end());
}

}  // namespace

void ProcessStore::applySnapshot(const ProcessSnapshot &snapshot) {
    const Batch batch(*this);
    live_.version = snapshot.version;
    note(Change::rows);
    assignNoted(live_.lastPollError, std::optional<QString>(), Change::readiness);
    ++live_.pollCount;
    const IdentityList previousOrder = tree_.isFrozen ? tree_.frozenOrder : live_.order;

    // Built once and then shared by the live rows and the display snapshot, never copied whole.
    SharedProcessMap polled;
    {
        ProcessMap &rows = polled.mutate();
        rows.reserve(snapshot.processes.size());
        for (const auto &row : snapshot.processes) rows.insert_or_assign(row.identity, row);
    }
    const ProcessMap &pollMap = polled.get();

    if (tree_.isFrozen) {
        applyFrozen(pollMap, snapshot.mutations);
        tree_.subtreeMetricsCache.reset();
    } else {
        const std::optional<ProcessIdentity> selected = tree_.selected;
        std::optional<ProcessSummary> previousSummary;
        if (selected) {
            if (const auto it = live_.rows->find(*selected); it != live_.rows->end()) {
                previousSummary = it->second;
            }
        }
        live_.rows = polled;
        // The children lists are walked for the totals, the hysteresis and the sorted lists: built once.
        const ChildrenByPid unsortedChildren = TreeStructure::buildUnsortedChildren(pollMap);
        const auto metrics = std::make_shared<const SubtreeMetricsMap>(SubtreeAggregation::subtreeMetrics(
            pollMap, network_.metrics, network_.treeRates, unsortedChildren));
        tree_.subtreeMetricsCache = metrics;
        const IdentityList semantic = sortedIdentities(keysOf(pollMap), pollMap);
        static const SubtreeMetricsMap noMetrics;
        live_.order = MetricSortHysteresis::presentationOrder(
            semantic, live_.order, pollMap, isTreeSortMode(tree_.sortMode) ? *metrics : noMetrics, tree_.sortMode,
            tree_.sortDirection, unsortedChildren);
        std::vector<ProcessMutation> spawned;
        for (const auto &mutation : snapshot.mutations) {
            if (mutation.kind == ProcessMutationKind::spawned) spawned.push_back(mutation);
        }
        autoExpandParentsForSpawned(spawned, pollMap);
        rebuildLiveChildren(&unsortedChildren);
        applyLiveMutations(snapshot.mutations);
        reconcileInspectorStaleSelection(selected, previousSummary, pollMap);
        // While a snapshot is browsed the cache may have been refilled from the browsed rows; the live
        // histories must come from live figures.
        const bool cacheIsLive = tree_.subtreeMetricsCache && !browse_.snapshot;
        live_.recordHistories(pollMap, cacheIsLive ? *tree_.subtreeMetricsCache : *metrics);
        seedInitialExpansionIfNeeded();
        // The tree on show is the browsed snapshot's: its figures come from its own rows, not this poll's.
        if (browse_.snapshot) tree_.subtreeMetricsCache.reset();
    }

    syncEmbeddedNetworkMetrics(pollMap, snapshot.networkStatus);
    if (browse_.snapshot) refreshBrowsingComparison();
    reconcileSubtreeFocusAfterSnapshot();

    const IdentityList &newOrder = tree_.isFrozen ? tree_.frozenOrder : live_.order;
    const bool hasStructuralMutation =
        std::any_of(snapshot.mutations.begin(), snapshot.mutations.end(),
                    [](const ProcessMutation &m) { return m.kind != ProcessMutationKind::metricUpdated; });
    publishDisplaySnapshot(sameMembers(previousOrder, newOrder), hasStructuralMutation, !hasStructuralMutation,
                           previousOrder != newOrder);
}

void ProcessStore::applyLiveMutations(const std::vector<ProcessMutation> &mutations) {
    // The live rows and the live order are this poll's already, so an ended process is gone from both; a row
    // found under an ended pid is the process that reused it and keeps its row and place. Only marks left
    // on the pid go, so they never pass from the ended process to its successor.
    std::optional<PidIndex> live;
    for (const auto &mutation : mutations) {
        if (mutation.kind != ProcessMutationKind::terminated || tree_.rowStates.empty()) continue;
        if (!live) live.emplace(live_.rows);
        const auto successor = live->newest(mutation.pid);
        if (successor && tree_.rowStates.erase(*successor) > 0) note(Change::rowStates);
    }
}

void ProcessStore::autoExpandParentsForSpawned(const std::vector<ProcessMutation> &mutations, const ProcessMap &map) {
    if (mutations.empty()) return;
    // The live rows are this poll's rows (`map`) when this runs.
    const SpawnParentLookup lookup(*this);
    const PidSet livePids = live_.pids();
    for (const auto &mutation : mutations) {
        const auto child = SpawnParentLookup::find(lookup.newestLiveByPid, mutation.pid);
        if (!child || !map.contains(*child)) continue;
        if (const auto parent = parentIdentityForSpawnedChild(*child, map, livePids, lookup)) {
            autoExpandParentIfSpawnedUnderOpenSubtree(*parent, lookup);
        }
    }
}

std::optional<ProcessIdentity> ProcessStore::parentIdentityForSpawnedChild(const ProcessIdentity &child,
                                                                           const ProcessMap &map,
                                                                           const PidSet &livePids,
                                                                           const SpawnParentLookup &lookup) const {
    const auto row = map.find(child);
    if (row == map.end()) return std::nullopt;
    int32_t parentPid = 0;
    if (livePids.contains(child.pid)) {
        parentPid = resolvedParentPid(row->second, livePids);
    } else {
        PidSet active = livePids;
        active.insert(child.pid);
        parentPid = resolvedParentPid(row->second, active);
    }
    if (parentPid <= 0) return std::nullopt;
    return SpawnParentLookup::find(lookup.newestLiveByPid, parentPid);
}

void ProcessStore::autoExpandParentIfSpawnedUnderOpenSubtree(const ProcessIdentity &parent,
                                                            const SpawnParentLookup &lookup) {
    if (tree_.expanded.contains(parent) || !shouldRevealSpawnUnderAncestor(parent, lookup)) return;
    insertExpanded(parent);
}

void ProcessStore::insertExpanded(const ProcessIdentity &identity) {
    if (tree_.expanded.contains(identity)) return;
    announce();
    tree_.expanded.insert(identity);
    note(Change::expansion);
}

bool ProcessStore::shouldRevealSpawnUnderAncestor(const ProcessIdentity &parentId,
                                                  const SpawnParentLookup &lookup) const {
    const ProcessMap &rows = processesByIdentity();
    const auto parentInGraph = [&](const ProcessIdentity &identity) -> std::optional<ProcessIdentity> {
        if (!rows.contains(identity)) return std::nullopt;
        const auto listed = lookup.listedParentPid.find(identity);
        if (listed == lookup.listedParentPid.end() || listed->second < 1 || listed->second == identity.pid) {
            return std::nullopt;
        }
        return SpawnParentLookup::find(lookup.newestShownByPid, listed->second);
    };
    std::optional<ProcessIdentity> ancestor = parentInGraph(parentId);
    if (!ancestor) return isSubtreeFullyExpanded(parentId);
    // Bounded by the number of rows, so a loop in the parent links cannot spin forever.
    for (size_t steps = 0; ancestor && steps <= rows.size(); ++steps) {
        if (isSubtreeFullyExpanded(*ancestor)) return true;
        if (!tree_.expanded.contains(*ancestor)) return false;
        ancestor = parentInGraph(*ancestor);
    }
    return false;
}

std::optional<int32_t> ProcessStore::listedParentPid(const ProcessIdentity &identity) const {
    // Several lists can hold a row only in a damaged map; the smallest parent pid is taken so the answer is stable.
    std::optional<int32_t> found;
    for (const auto &[parentPid, children] : childrenByParent()) {
        if (std::find(children.begin(), children.end(), identity) == children.end()) continue;
        if (!found || parentPid < *found) found = parentPid;
    }
    return found;
}

// In place: a frozen poll marks every spawn and end, and a copy of the whole map per mark made that quadratic.
void ProcessStore::setRowState(const ProcessIdentity &identity, RowPresentationState state) {
    const auto it = tree_.rowStates.find(identity);
    if (it != tree_.rowStates.end() && it->second == state) return;
    announce();
    tree_.rowStates.insert_or_assign(identity, state);
    note(Change::rowStates);
}

void ProcessStore::removeRowState(const ProcessIdentity &identity) {
    if (!tree_.rowStates.contains(identity)) return;
    announce();
    tree_.rowStates.erase(identity);
    note(Change::rowStates);
}

void ProcessStore::reconcileInspectorStaleSelection(const std::optional<ProcessIdentity> &selected,
                                                    const std::optional<ProcessSummary> &previousSummary,
                                                    const ProcessMap &map) {
    const std::optional<ProcessSummary> none;
    if (!selected) {
        assignNoted(tree_.inspectorStaleSummary, none, Change::selection);
        return;
    }
    if (map.contains(*selected)) {
        assignNoted(tree_.inspectorStaleSummary, none, Change::selection);
        if (const auto it = tree_.rowStates.find(*selected);
            it != tree_.rowStates.end() && it->second == RowPresentationState::staleDead) {
            setRowState(*selected, RowPresentationState::live);
        }
        return;
    }
    if (previousSummary && previousSummary->identity == *selected) {
        assignNoted(tree_.inspectorStaleSummary, previousSummary, Change::selection);
        setRowState(*selected, RowPresentationState::staleDead);
    } else if (tree_.inspectorStaleSummary && tree_.inspectorStaleSummary->identity == *selected) {
        setRowState(*selected, RowPresentationState::staleDead);
    } else {
        assignNoted(tree_.inspectorStaleSummary, none, Change::selection);
    }
}

void ProcessStore::seedInitialExpansionIfNeeded() {
    if (live_.didSeedExpansion || live_.rows->empty()) return;
    live_.didSeedExpansion = true;
    if (const auto init = PidIndex::newestIn(live_.rows, 1)) setExpandedIdentities({*init});
}

void ProcessStore::reconcileSubtreeFocusAfterSnapshot() {
    const ProcessMap &rows = processesByIdentity();
    const auto dropStack = [this](const auto &shouldDrop) {
        if (std::erase_if(tree_.focusStack, shouldDrop) > 0) note(Change::focus);
    };
    dropStack([&rows](const ProcessIdentity &identity) { return !rows.contains(identity); });
    if (!tree_.focused) {
        dropStack([](const ProcessIdentity &) { return true; });
        return;
    }
    while (tree_.focused && !rows.contains(*tree_.focused)) {
        std::optional<ProcessIdentity> outer;
        if (!tree_.focusStack.empty()) {
            outer = tree_.focusStack.back();
            tree_.focusStack.pop_back();
            note(Change::focus);
        }
        setFocusedIdentity(outer);
    }
    if (!tree_.focused) {
        dropStack([](const ProcessIdentity &) { return true; });
        return;
    }
    ensureSubtreeExpandedForDisplay(*tree_.focused);
}

}  // namespace quillmoor::core
