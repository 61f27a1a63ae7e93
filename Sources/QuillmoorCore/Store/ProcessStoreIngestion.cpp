// Poll ingestion: each poll's rows replace the live tree (or patch it while frozen), re-ordered with
// hysteresis, with spawn auto-expansion, the ended selection kept for the inspector, metric histories,
// the first expansion, the focus kept on an existing row, and a published display snapshot.
#include "Store/ProcessStore.h"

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

PidSet pidsOf(const ProcessMap &map) {
    PidSet pids;
    pids.reserve(map.size());
    for (const auto &entry : map) pids.insert(entry.first.pid);
    return pids;
}

bool sameMembers(const IdentityList &a, const IdentityList &b) {
    return IdentitySet(a.begin(), a.end()) == IdentitySet(b.begin(), b.end());
}

}  // namespace

void ProcessStore::applySnapshot(const ProcessSnapshot &snapshot) {
    const Batch batch(*this);
    snapshotVersion_ = snapshot.version;
    note(Change::rows);
    assignNoted(lastPollError_, std::optional<QString>(), Change::readiness);
    ++livePollCount_;
    const IdentityList previousOrder = isFrozen_ ? frozenDisplayOrder_ : liveDisplayOrder_;

    // Built once and then shared by the live rows and the display snapshot, never copied whole.
    SharedProcessMap polled;
    {
        ProcessMap &rows = polled.mutate();
        rows.reserve(snapshot.processes.size());
        for (const auto &row : snapshot.processes) rows.insert_or_assign(row.identity, row);
    }
    const ProcessMap &pollMap = polled.get();

    if (isFrozen_) {
        applyFrozen(pollMap, snapshot.mutations);
        subtreeMetricsCache_.reset();
    } else {
        const std::optional<ProcessIdentity> selected = selectedIdentity_;
        std::optional<ProcessSummary> previousSummary;
        if (selected) {
            if (const auto it = liveProcessesByIdentity_->find(*selected); it != liveProcessesByIdentity_->end()) {
                previousSummary = it->second;
            }
        }
        liveProcessesByIdentity_ = polled;
        // The children lists are walked for the totals, the hysteresis and the sorted lists: built once.
        const ChildrenByPid unsortedChildren = TreeStructure::buildUnsortedChildren(pollMap);
        const auto metrics = std::make_shared<const SubtreeMetricsMap>(SubtreeAggregation::subtreeMetrics(
            pollMap, networkMetricsByIdentity_, treeNetworkRatesByIdentity_, unsortedChildren));
        subtreeMetricsCache_ = metrics;
        const IdentityList semantic = sortedIdentities(keysOf(pollMap), pollMap);
        static const SubtreeMetricsMap noMetrics;
        liveDisplayOrder_ = MetricSortHysteresis::presentationOrder(
            semantic, liveDisplayOrder_, pollMap, isTreeSortMode(sortMode_) ? *metrics : noMetrics, sortMode_,
            sortDirection_, unsortedChildren);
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
        const bool cacheIsLive = subtreeMetricsCache_ && !browsingSavedSnapshot_;
        recordMetricHistories(pollMap, cacheIsLive ? *subtreeMetricsCache_ : *metrics);
        seedInitialExpansionIfNeeded();
        // The tree on show is the browsed snapshot's: its figures come from its own rows, not this poll's.
        if (browsingSavedSnapshot_) subtreeMetricsCache_.reset();
    }

    syncEmbeddedNetworkMetrics(pollMap, snapshot.networkStatus);
    if (browsingSavedSnapshot_) refreshBrowsingComparison();
    reconcileSubtreeFocusAfterSnapshot();

    const IdentityList &newOrder = isFrozen_ ? frozenDisplayOrder_ : liveDisplayOrder_;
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
        if (mutation.kind != ProcessMutationKind::terminated || rowStates_.empty()) continue;
        if (!live) live.emplace(liveProcessesByIdentity_);
        const auto successor = live->newest(mutation.pid);
        if (successor && rowStates_.erase(*successor) > 0) note(Change::rowStates);
    }
}

ProcessStore::SpawnParentLookup::SpawnParentLookup(const ProcessStore &store)
    : newestLiveByPid(TreeStructure::identityByPid(store.liveProcessesByIdentity_)),
      newestShownByPid(store.browsingSavedSnapshot_ ? TreeStructure::identityByPid(store.processesByIdentity())
                                                    : newestLiveByPid) {
    for (const auto &[parentPid, children] : store.childrenByParent()) {
        for (const auto &child : children) {
            auto [it, inserted] = listedParentPid.try_emplace(child, parentPid);
            if (!inserted && parentPid < it->second) it->second = parentPid;
        }
    }
}

namespace {

void keepNewest(std::unordered_map<int32_t, ProcessIdentity> &byPid, const ProcessIdentity &identity) {
    auto [it, inserted] = byPid.try_emplace(identity.pid, identity);
    if (!inserted && identity.startTimeUnixMs > it->second.startTimeUnixMs) it->second = identity;
}

}  // namespace

void ProcessStore::SpawnParentLookup::addLiveRow(const ProcessIdentity &identity, bool shownAreLive) {
    keepNewest(newestLiveByPid, identity);
    if (shownAreLive) keepNewest(newestShownByPid, identity);
}

void ProcessStore::SpawnParentLookup::addLiveChild(const ProcessIdentity &child, int32_t parentPid,
                                                   bool shownAreLive) {
    if (!shownAreLive) return;
    auto [it, inserted] = listedParentPid.try_emplace(child, parentPid);
    if (!inserted && parentPid < it->second) it->second = parentPid;
}

std::optional<ProcessIdentity> ProcessStore::SpawnParentLookup::find(
    const std::unordered_map<int32_t, ProcessIdentity> &byPid, int32_t pid) {
    const auto it = byPid.find(pid);
    return it == byPid.end() ? std::nullopt : std::optional(it->second);
}

void ProcessStore::autoExpandParentsForSpawned(const std::vector<ProcessMutation> &mutations, const ProcessMap &map) {
    if (mutations.empty()) return;
    // The live rows are this poll's rows (`map`) when this runs.
    const SpawnParentLookup lookup(*this);
    const PidSet livePids = pidsOf(liveProcessesByIdentity_);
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
    if (expandedIdentities_.contains(parent) || !shouldRevealSpawnUnderAncestor(parent, lookup)) return;
    insertExpanded(parent);
}

void ProcessStore::insertExpanded(const ProcessIdentity &identity) {
    if (expandedIdentities_.contains(identity)) return;
    announce();
    expandedIdentities_.insert(identity);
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
        if (!expandedIdentities_.contains(*ancestor)) return false;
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
    const auto it = rowStates_.find(identity);
    if (it != rowStates_.end() && it->second == state) return;
    announce();
    rowStates_.insert_or_assign(identity, state);
    note(Change::rowStates);
}

void ProcessStore::removeRowState(const ProcessIdentity &identity) {
    if (!rowStates_.contains(identity)) return;
    announce();
    rowStates_.erase(identity);
    note(Change::rowStates);
}

void ProcessStore::reconcileInspectorStaleSelection(const std::optional<ProcessIdentity> &selected,
                                                    const std::optional<ProcessSummary> &previousSummary,
                                                    const ProcessMap &map) {
    const std::optional<ProcessSummary> none;
    if (!selected) {
        assignNoted(inspectorStaleSummary_, none, Change::selection);
        return;
    }
    if (map.contains(*selected)) {
        assignNoted(inspectorStaleSummary_, none, Change::selection);
        if (const auto it = rowStates_.find(*selected);
            it != rowStates_.end() && it->second == RowPresentationState::staleDead) {
            setRowState(*selected, RowPresentationState::live);
        }
        return;
    }
    if (previousSummary && previousSummary->identity == *selected) {
        assignNoted(inspectorStaleSummary_, previousSummary, Change::selection);
        setRowState(*selected, RowPresentationState::staleDead);
    } else if (inspectorStaleSummary_ && inspectorStaleSummary_->identity == *selected) {
        setRowState(*selected, RowPresentationState::staleDead);
    } else {
        assignNoted(inspectorStaleSummary_, none, Change::selection);
    }
}

void ProcessStore::recordMetricHistories(const ProcessMap &map, const SubtreeMetricsMap &metrics) {
    for (const auto &[identity, row] : map) {
        const auto m = metrics.find(identity);
        const bool has = m != metrics.end();
        cpuHistoryByIdentity_[identity].append(has ? m->second.treeCPU : row.cpuPercent);
        if (gpuMetricsAvailable_) gpuHistoryByIdentity_[identity].append(has ? m->second.treeGPU : row.gpuPercent);
        rssHistoryByIdentity_[identity].append(static_cast<double>(has ? m->second.treeRSS : row.rssBytes));
    }
    for (MetricHistoryMap *histories : {&cpuHistoryByIdentity_, &gpuHistoryByIdentity_, &rssHistoryByIdentity_}) {
        // Every history of a listed row was just appended to, so only a larger map holds ended ones.
        if (histories->size() <= map.size() && histories != &gpuHistoryByIdentity_) continue;
        std::erase_if(*histories, [&map](const auto &entry) { return !map.contains(entry.first); });
    }
}

void ProcessStore::seedInitialExpansionIfNeeded() {
    if (didSeedTreeExpansion_ || liveProcessesByIdentity_->empty()) return;
    didSeedTreeExpansion_ = true;
    if (const auto init = PidIndex::newestIn(liveProcessesByIdentity_, 1)) setExpandedIdentities({*init});
}

void ProcessStore::reconcileSubtreeFocusAfterSnapshot() {
    const ProcessMap &rows = processesByIdentity();
    const auto dropStack = [this](const auto &shouldDrop) {
        if (std::erase_if(subtreeFocusStack_, shouldDrop) > 0) note(Change::focus);
    };
    dropStack([&rows](const ProcessIdentity &identity) { return !rows.contains(identity); });
    if (!focusedIdentity_) {
        dropStack([](const ProcessIdentity &) { return true; });
        return;
    }
    while (focusedIdentity_ && !rows.contains(*focusedIdentity_)) {
        std::optional<ProcessIdentity> outer;
        if (!subtreeFocusStack_.empty()) {
            outer = subtreeFocusStack_.back();
            subtreeFocusStack_.pop_back();
            note(Change::focus);
        }
        setFocusedIdentity(outer);
    }
    if (!focusedIdentity_) {
        dropStack([](const ProcessIdentity &) { return true; });
        return;
    }
    ensureSubtreeExpandedForDisplay(*focusedIdentity_);
}

}  // namespace quillmoor::core
