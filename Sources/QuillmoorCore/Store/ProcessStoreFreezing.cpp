// Freezing holds the tree still: the presentation keeps the rows' places and what is held back, the live
// rows drop the ended ones when it lets go. Selection lives here because it freezes.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

namespace quillmoor::core {

void ProcessStore::setFrozen(bool frozen) {
    if (frozen == tree_.isFrozen()) return;
    const Batch batch(*this);
    if (frozen) {
        tree_.freeze(live_.order());
        note(Change::frozen);
    } else {
        TreePresentation::Thawed thawed = tree_.thaw();
        noteEffects(thawed.effects);
        // Only the rows recorded as ended go; a pid reused while frozen belongs to a live process.
        live_.eraseRows(thawed.ended);
        if (!thawed.ended.empty()) note(Change::rows);
        rebuildLiveChildren();
        live_.setOrder(sortedIdentities(live_.identities(), live_.rows()));
    }
    rebuildDisplaySnapshotReturning();
}

void ProcessStore::toggleFreeze() { setFrozen(!tree_.isFrozen()); }

void ProcessStore::select(const std::optional<ProcessIdentity> &identity) {
    const Batch batch(*this);
    if (identity != tree_.selected()) lastLiving_.reset();
    noteEffects(tree_.select(identity));
    if (identity && tree_.freezeOnSelection() && !tree_.isFrozen()) setFrozen(true);
}

std::optional<ProcessSummary> ProcessStore::inspectorSummary(const std::optional<ProcessIdentity> &identity) const {
    return tree_.inspectorSummary(identity, processesByIdentity());
}

}  // namespace quillmoor::core
