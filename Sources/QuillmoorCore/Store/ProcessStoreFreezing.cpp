// Freezing holds the tree still: rows keep their places, ended rows stay marked, new rows join at the end,
// and structural changes wait until unfreezing reconciles them. Selection lives here because it freezes.
#include "Store/ProcessStore.h"

#include <algorithm>

#include "Store/PidIndex.h"
#include "Store/SpawnParentLookup.h"

namespace quillmoor::core {

void ProcessStore::setFrozen(bool frozen) {
    if (frozen == isFrozen_) return;
    const Batch batch(*this);
    if (frozen) {
        frozenDisplayOrder_ = liveDisplayOrder_;
        setIsFrozen(true);
    } else {
        setIsFrozen(false);
        assignNoted(treeReloadAnimation_, TreeReloadAnimation::unfreeze, Change::displayTree);
        reconcilePending();
    }
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::toggleFreeze() { setFrozen(!isFrozen_); }

void ProcessStore::select(const std::optional<ProcessIdentity> &identity) {
    const Batch batch(*this);
    if (identity != selectedIdentity_) {
        assignNoted(inspectorStaleSummary_, std::optional<ProcessSummary>(), Change::selection);
        if (selectedIdentity_) removeRowState(*selectedIdentity_);
    }
    setSelectedIdentity(identity);
    if (identity && freezeOnSelection_ && !isFrozen_) setFrozen(true);
}

std::optional<ProcessSummary> ProcessStore::inspectorSummary(const std::optional<ProcessIdentity> &identity) const {
    if (!identity) return std::nullopt;
    const ProcessMap &rows = processesByIdentity();
    if (const auto it = rows.find(*identity); it != rows.end()) return it->second;
    if (inspectorStaleSummary_ && inspectorStaleSummary_->identity == *identity) return inspectorStaleSummary_;
    return std::nullopt;
}

void ProcessStore::applyFrozen(const ProcessMap &map, const std::vector<ProcessMutation> &mutations) {
    PidIndex live(liveProcessesByIdentity_);
    const PidIndex polled(map);
    PidSet livePids;
    for (const auto &entry : liveProcessesByIdentity_) livePids.insert(entry.first.pid);
    // Built at the first spawn and kept up to date with each: building them per spawn cost a walk over
    // every row for each new process.
    std::optional<SpawnParentLookup> lookup;
    std::optional<IdentitySet> inFrozenOrder;
    std::optional<IdentitySet> recordedEnded;
    const bool shownAreLive = !browsingSavedSnapshot_;
    for (const auto &mutation : mutations) {
        switch (mutation.kind) {
        case ProcessMutationKind::spawned: {
            pendingMutations_.push_back(mutation);
            const auto child = polled.newest(mutation.pid);
            if (!child) break;
            const ProcessSummary &row = map.at(*child);
            setRowState(*child, RowPresentationState::pendingSpawned);
            if (!lookup) {
                lookup.emplace(*this);
                inFrozenOrder.emplace(frozenDisplayOrder_.begin(), frozenDisplayOrder_.end());
            }
            liveProcessesByIdentity_.mutate().insert_or_assign(*child, row);
            lookup->addLiveRow(*child, shownAreLive);
            live.add(*child);
            livePids.insert(child->pid);
            if (inFrozenOrder->insert(*child).second) frozenDisplayOrder_.push_back(*child);
            if (const auto parent = parentIdentityForSpawnedChild(*child, map, livePids, *lookup)) {
                autoExpandParentIfSpawnedUnderOpenSubtree(*parent, *lookup);
            }
            const int32_t parentPid = resolvedParentPid(row, livePids);
            auto &siblings = liveChildrenByParent_[parentPid];
            if (std::find(siblings.begin(), siblings.end(), *child) == siblings.end()) {
                siblings.push_back(*child);
                lookup->addLiveChild(*child, parentPid, shownAreLive);
            }
            break;
        }
        case ProcessMutationKind::terminated: {
            pendingMutations_.push_back(mutation);
            // The ended process is the holder of the pid that this poll no longer reports; a process that
            // reused the pid is in the poll and must stay live.
            const auto ended = live.newest(mutation.pid, [&map](const ProcessIdentity &identity) {
                return !map.contains(identity);
            });
            if (!ended) break;
            setRowState(*ended, RowPresentationState::staleDead);
            if (!recordedEnded) {
                recordedEnded.emplace(pendingTerminatedIdentities_.begin(), pendingTerminatedIdentities_.end());
            }
            if (recordedEnded->insert(*ended).second) pendingTerminatedIdentities_.push_back(*ended);
            break;
        }
        case ProcessMutationKind::metricUpdated: {
            // The figures belong to the process the poll reports under that pid.
            auto target = live.newest(mutation.pid, [&map](const ProcessIdentity &identity) { return map.contains(identity); });
            if (!target) target = live.newest(mutation.pid);
            if (!target) break;
            ProcessSummary &row = liveProcessesByIdentity_.mutate().at(*target);
            row.cpuPercent = mutation.cpuPercent;
            row.gpuPercent = mutation.gpuPercent;
            row.rssBytes = mutation.rssBytes;
            break;
        }
        case ProcessMutationKind::reparented:
        case ProcessMutationKind::statusChanged:
            pendingMutations_.push_back(mutation);
            break;
        }
    }
    assignNoted(pendingStructuralCount_, static_cast<int64_t>(pendingMutations_.size()), Change::frozen);
    for (const auto &identity : frozenDisplayOrder_) {
        if (const auto it = map.find(identity); it != map.end()) liveProcessesByIdentity_.mutate().insert_or_assign(identity, it->second);
    }
}

void ProcessStore::reconcilePending() {
    // Only the rows recorded as ended go; a pid reused while frozen belongs to a live process.
    for (const auto &ended : pendingTerminatedIdentities_) liveProcessesByIdentity_.mutate().erase(ended);
    if (!pendingTerminatedIdentities_.empty()) note(Change::rows);
    pendingTerminatedIdentities_.clear();
    pendingMutations_.clear();
    assignNoted(pendingStructuralCount_, int64_t{0}, Change::frozen);
    setRowStates({});
    rebuildLiveChildren();
    liveDisplayOrder_ = sortedIdentities(
        [this] {
            IdentityList all;
            all.reserve(liveProcessesByIdentity_->size());
            for (const auto &entry : liveProcessesByIdentity_) all.push_back(entry.first);
            return all;
        }(),
        liveProcessesByIdentity_);
    frozenDisplayOrder_.clear();
}

}  // namespace quillmoor::core
