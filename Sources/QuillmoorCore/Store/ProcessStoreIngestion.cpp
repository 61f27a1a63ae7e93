// Poll ingestion: each poll's rows replace the live tree (or patch it while frozen), and the presentation
// follows: spawn reveals, the ended selection kept for the inspector, marks of reused pids, the first
// expansion, the focus kept on a shown row, and a published display snapshot.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

#include <algorithm>

#include "Store/PidIndex.h"
#include "Tree/SubtreeAggregation.h"

namespace quillmoor::core {
namespace {

bool sameMembers(const IdentityList &a, const IdentityList &b) {
    // Most polls keep the order as it was: comparing the lists spares hashing every row twice.
    if (a == b) return true;
    return IdentitySet(a.begin(), a.end()) == IdentitySet(b.begin(), b.end());
}

// Forgets the expansion of rows found neither in the poll nor in the browsed snapshot (when one is browsed). A poll
// that found nothing says nothing about the rows and forgets none. While the pointer is over the tree the outline
// may hold rows that ended, opened as they were, until its first pass after the pointer left; their expansion is
// kept until then, so that the rows held and the stored expansion agree.
void dropGoneExpansions(TreePresentation &tree, const ProcessMap &polled, const ProcessMap *browsed) {
    if (polled.empty() || tree.isPointerOverTree() || tree.isReorderHeldForPointer()) return;
    const auto gone = [&](const ProcessIdentity &identity) {
        return !polled.contains(identity) && !(browsed && browsed->contains(identity));
    };
    const IdentitySet &expanded = tree.expanded();
    if (std::none_of(expanded.begin(), expanded.end(), gone)) return;
    IdentitySet kept = expanded;
    std::erase_if(kept, gone);
    tree.setExpanded(kept);
}

}  // namespace

std::vector<ProcessSummary> ProcessStore::applySnapshot(ProcessSnapshot snapshot) {
    const Batch batch(*this);
    note(Change::rows);
    if (live_.beginPoll(snapshot.version)) note(Change::readiness);
    const IdentityList previousOrder = tree_.liveOrder(live_.order());

    // Built once and then shared by the live rows and the display snapshot, never copied whole.
    IdentityList zombies;
    const SharedProcessMap polled = LiveRows::keyedFrom(snapshot.processes, &zombies);
    // While browsing, the cached totals may be the browsed rows'.
    if (!zombies.empty()) {
        zombieLiving_.take(zombies, live_.rows(), browse_.isActive() ? nullptr : tree_.subtreeMetricsCache().get());
    }
    if (tree_.isFrozen()) {
        applyFrozen(polled, snapshot.mutations);
        tree_.dropSubtreeMetrics();
    } else {
        applyLive(polled, snapshot.mutations);
    }

    syncEmbeddedNetworkMetrics(polled, snapshot.networkStatus);
    if (browse_.isActive()) refreshBrowsingComparison();
    noteEffects(tree_.keepFocusOnShownRows(shown()));
    keepLivingSelectionFigures();
    // Rows of ended processes are shown while the tree is frozen or held for the pointer.
    zombieLiving_.forgetEnded(polled, tree_.isFrozen() || tree_.isPointerOverTree() || tree_.isReorderHeldForPointer());

    const IdentityList &newOrder = tree_.liveOrder(live_.order());
    const bool hasStructuralMutation =
        std::any_of(snapshot.mutations.begin(), snapshot.mutations.end(),
                    [](const ProcessMutation &m) { return m.kind != ProcessMutationKind::metricUpdated; });
    publishDisplaySnapshot(sameMembers(previousOrder, newOrder), hasStructuralMutation, !hasStructuralMutation,
                           previousOrder != newOrder);
    return std::move(snapshot.processes);
}

void ProcessStore::applyLive(const SharedProcessMap &polled, const std::vector<ProcessMutation> &mutations) {
    const ProcessMap &pollMap = polled.get();
    std::optional<ProcessSummary> previousSelected;
    if (const auto &selected = tree_.selected()) {
        if (const auto it = live_.rows()->find(*selected); it != live_.rows()->end()) previousSelected = it->second;
        // Should this poll find it gone, the inspector keeps the row of when it was last alive, not the
        // zombie a poll may have caught in between.
        if (previousSelected && lastLiving_ && lastLiving_->row.identity == *selected) previousSelected = lastLiving_->row;
    }
    HolderByPid sharedPidHolders;
    const ChildrenByPid unsortedChildren = live_.replaceRows(polled, &sharedPidHolders);
    const auto metrics = std::make_shared<const SubtreeMetricsMap>(SubtreeAggregation::subtreeMetrics(
        pollMap, network_.metrics(), network_.treeRates(), unsortedChildren, &sharedPidHolders));
    tree_.cacheSubtreeMetrics(metrics);
    static const SubtreeMetricsMap noMetrics;
    live_.rank(sortedIdentities(live_.identities(), pollMap), isSubtreeColumn(tree_.sortMode()) ? *metrics : noMetrics,
               tree_.sortMode(), tree_.sortDirection(), unsortedChildren);
    // Before the children lists follow the new order: the reveals read the lists the tree showed.
    revealSpawnedParents(mutations, pollMap);
    rebuildLiveChildren(&unsortedChildren);
    if (tree_.dropMarksOfEndedPids(mutations, live_.rows())) note(Change::rowStates);
    // An ended process never shows again: kept, its expansion would make the set grow for as long as processes
    // come and go (every parent a reveal opened), and each pass over it cost more. Not announced: no row the
    // store shows changes.
    dropGoneExpansions(tree_, pollMap, browse_.isActive() ? &browse_.rows().get() : nullptr);
    noteEffects(tree_.keepEndedSelection(previousSelected, pollMap));
    // While a snapshot is browsed the cache may have been refilled from the browsed rows; the live
    // histories must come from live figures.
    const bool cacheIsLive = tree_.subtreeMetricsCache() && !browse_.isActive();
    live_.recordHistories(pollMap, cacheIsLive ? *tree_.subtreeMetricsCache() : *metrics);
    if (const auto init = live_.takeInitialExpansionRoot()) setExpandedIdentities({*init});
    // The tree on show is the browsed snapshot's: its figures come from its own rows, not this poll's.
    if (browse_.isActive()) tree_.dropSubtreeMetrics();
}

SpawnParentLookup ProcessStore::spawnParentLookup() const {
    return SpawnParentLookup(live_.rows(), browse_.isActive() ? &browse_.rows().get() : nullptr, childrenByParent());
}

void ProcessStore::revealSpawnedParents(const std::vector<ProcessMutation> &mutations, const ProcessMap &polled) {
    if (std::none_of(mutations.begin(), mutations.end(),
                     [](const ProcessMutation &m) { return m.kind == ProcessMutationKind::spawned; })) {
        return;
    }
    // The live rows are this poll's rows when this runs.
    const SpawnParentLookup lookup = spawnParentLookup();
    const PidSet livePids = live_.pids();
    for (const auto &mutation : mutations) {
        if (mutation.kind != ProcessMutationKind::spawned) continue;
        const auto child = SpawnParentLookup::find(lookup.newestLiveByPid, mutation.pid);
        if (!child || !polled.contains(*child)) continue;
        if (const auto parent = lookup.parentOfSpawned(*child, polled, livePids)) {
            if (tree_.revealSpawn(*parent, lookup, shown())) note(Change::expansion);
        }
    }
}

void ProcessStore::applyFrozen(const ProcessMap &polled, const std::vector<ProcessMutation> &mutations) {
    PidIndex live(live_.rows());
    const PidIndex polledIndex(polled);
    PidSet livePids = live_.pids();
    // Built at the first spawn and kept up to date with each: building it per spawn cost a walk over every
    // row for each new process.
    std::optional<SpawnParentLookup> lookup;
    TreePresentation::FrozenPoll held(tree_);
    const bool shownAreLive = !browse_.isActive();
    const auto mark = [this](const ProcessIdentity &identity, RowPresentationState state) {
        if (tree_.setRowState(identity, state)) note(Change::rowStates);
    };
    for (const auto &mutation : mutations) {
        switch (mutation.kind) {
        case ProcessMutationKind::spawned: {
            held.holdBack(mutation);
            const auto child = polledIndex.newest(mutation.pid);
            if (!child) break;
            const ProcessSummary &row = polled.at(*child);
            mark(*child, RowPresentationState::pendingSpawned);
            if (!lookup) lookup.emplace(spawnParentLookup());
            live_.putRow(*child, row);
            lookup->addLiveRow(*child, shownAreLive);
            live.add(*child);
            livePids.insert(child->pid);
            held.appendSpawned(*child);
            if (const auto parent = lookup->parentOfSpawned(*child, polled, livePids)) {
                if (tree_.revealSpawn(*parent, *lookup, shown())) note(Change::expansion);
            }
            const int32_t parentPid = resolvedParentPid(row, livePids);
            if (live_.appendChild(parentPid, *child)) lookup->addLiveChild(*child, parentPid, shownAreLive);
            break;
        }
        case ProcessMutationKind::terminated: {
            held.holdBack(mutation);
            // The ended process is the holder of the pid that this poll no longer reports; a process that
            // reused the pid is in the poll and must stay live.
            const auto ended = live.newest(mutation.pid, [&polled](const ProcessIdentity &identity) {
                return !polled.contains(identity);
            });
            if (!ended) break;
            mark(*ended, RowPresentationState::staleDead);
            held.recordEnded(*ended);
            // The row stays with its figures of when it was last alive, not a zombie's.
            if (const LastLivingFigures *living = livingFigures(*ended)) live_.putRow(*ended, living->row);
            break;
        }
        case ProcessMutationKind::metricUpdated: {
            // The figures belong to the process the poll reports under that pid.
            auto target = live.newest(mutation.pid, [&polled](const ProcessIdentity &identity) {
                return polled.contains(identity);
            });
            if (!target) target = live.newest(mutation.pid);
            if (!target) break;
            live_.updateFigures(*target, mutation.cpuPercent, mutation.gpuPercent, mutation.rssBytes);
            break;
        }
        case ProcessMutationKind::reparented:
        case ProcessMutationKind::statusChanged:
            held.holdBack(mutation);
            break;
        }
    }
    if (held.finish()) note(Change::frozen);
    live_.refreshFrom(tree_.frozenOrder(), polled);
}

}  // namespace quillmoor::core
