// Freezing holds the tree still: rows keep their places, ended rows stay marked, new rows join at the end,
// and structural changes wait until unfreezing reconciles them. Selection lives here because it freezes.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

#include <algorithm>

#include "Store/PidIndex.h"
#include "Store/SpawnParentLookup.h"

namespace quillmoor::core {

void ProcessStore::setFrozen(bool frozen) {
    if (frozen == tree_.isFrozen) return;
    const Batch batch(*this);
    if (frozen) {
        tree_.frozenOrder = live_.order;
        setIsFrozen(true);
    } else {
        setIsFrozen(false);
        assignNoted(tree_.reloadAnimation, TreeReloadAnimation::unfreeze, Change::displayTree);
        reconcilePending();
    }
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::toggleFreeze() { setFrozen(!tree_.isFrozen); }

void ProcessStore::select(const std::optional<ProcessIdentity> &identity) {
    const Batch batch(*this);
    if (identity != tree_.selected) {
        if (tree_.inspectorStaleSummary) {
            tree_.inspectorStaleSummary.reset();
            note(Change::selection);
        }
        if (tree_.selected) removeRowState(*tree_.selected);
    }
    setSelectedIdentity(identity);
    if (identity && tree_.freezeOnSelection && !tree_.isFrozen) setFrozen(true);
}

std::optional<ProcessSummary> ProcessStore::inspectorSummary(const std::optional<ProcessIdentity> &identity) const {
    if (!identity) return std::nullopt;
    const ProcessMap &rows = processesByIdentity();
    if (const auto it = rows.find(*identity); it != rows.end()) return it->second;
    if (tree_.inspectorStaleSummary && tree_.inspectorStaleSummary->identity == *identity) return tree_.inspectorStaleSummary;
    return std::nullopt;
}

void ProcessStore::applyFrozen(const ProcessMap &map, const std::vector<ProcessMutation> &mutations) {
    PidIndex live(live_.rows);
    const PidIndex polled(map);
    PidSet livePids = live_.pids();
    // Built at the first spawn and kept up to date with each: building them per spawn cost a walk over
    // every row for each new process.
    std::optional<SpawnParentLookup> lookup;
    std::optional<IdentitySet> inFrozenOrder;
    std::optional<IdentitySet> recordedEnded;
    const bool shownAreLive = !browse_.snapshot;
    for (const auto &mutation : mutations) {
        switch (mutation.kind) {
        case ProcessMutationKind::spawned: {
            tree_.pendingMutations.push_back(mutation);
            const auto child = polled.newest(mutation.pid);
            if (!child) break;
            const ProcessSummary &row = map.at(*child);
            setRowState(*child, RowPresentationState::pendingSpawned);
            if (!lookup) {
                lookup.emplace(*this);
                inFrozenOrder.emplace(tree_.frozenOrder.begin(), tree_.frozenOrder.end());
            }
            live_.rows.mutate().insert_or_assign(*child, row);
            lookup->addLiveRow(*child, shownAreLive);
            live.add(*child);
            livePids.insert(child->pid);
            if (inFrozenOrder->insert(*child).second) tree_.frozenOrder.push_back(*child);
            if (const auto parent = parentIdentityForSpawnedChild(*child, map, livePids, *lookup)) {
                autoExpandParentIfSpawnedUnderOpenSubtree(*parent, *lookup);
            }
            const int32_t parentPid = resolvedParentPid(row, livePids);
            auto &siblings = live_.children[parentPid];
            if (std::find(siblings.begin(), siblings.end(), *child) == siblings.end()) {
                siblings.push_back(*child);
                lookup->addLiveChild(*child, parentPid, shownAreLive);
            }
            break;
        }
        case ProcessMutationKind::terminated: {
            tree_.pendingMutations.push_back(mutation);
            // The ended process is the holder of the pid that this poll no longer reports; a process that
            // reused the pid is in the poll and must stay live.
            const auto ended = live.newest(mutation.pid, [&map](const ProcessIdentity &identity) {
                return !map.contains(identity);
            });
            if (!ended) break;
            setRowState(*ended, RowPresentationState::staleDead);
            if (!recordedEnded) {
                recordedEnded.emplace(tree_.pendingEnded.begin(), tree_.pendingEnded.end());
            }
            if (recordedEnded->insert(*ended).second) tree_.pendingEnded.push_back(*ended);
            break;
        }
        case ProcessMutationKind::metricUpdated: {
            // The figures belong to the process the poll reports under that pid.
            auto target = live.newest(mutation.pid, [&map](const ProcessIdentity &identity) { return map.contains(identity); });
            if (!target) target = live.newest(mutation.pid);
            if (!target) break;
            ProcessSummary &row = live_.rows.mutate().at(*target);
            row.cpuPercent = mutation.cpuPercent;
            row.gpuPercent = mutation.gpuPercent;
            row.rssBytes = mutation.rssBytes;
            break;
        }
        case ProcessMutationKind::reparented:
        case ProcessMutationKind::statusChanged:
            tree_.pendingMutations.push_back(mutation);
            break;
        }
    }
    assignNoted(tree_.pendingStructuralCount, static_cast<int64_t>(tree_.pendingMutations.size()), Change::frozen);
    for (const auto &identity : tree_.frozenOrder) {
        if (const auto it = map.find(identity); it != map.end()) live_.rows.mutate().insert_or_assign(identity, it->second);
    }
}

void ProcessStore::reconcilePending() {
    // Only the rows recorded as ended go; a pid reused while frozen belongs to a live process.
    for (const auto &ended : tree_.pendingEnded) live_.rows.mutate().erase(ended);
    if (!tree_.pendingEnded.empty()) note(Change::rows);
    tree_.pendingEnded.clear();
    tree_.pendingMutations.clear();
    assignNoted(tree_.pendingStructuralCount, int64_t{0}, Change::frozen);
    setRowStates({});
    rebuildLiveChildren();
    live_.order = sortedIdentities(
        [this] {
            IdentityList all;
            all.reserve(live_.rows->size());
            for (const auto &entry : live_.rows) all.push_back(entry.first);
            return all;
        }(),
        live_.rows);
    tree_.frozenOrder.clear();
}

}  // namespace quillmoor::core
