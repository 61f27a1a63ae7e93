// Publishing display snapshots with the tree diff from the previous one, and the outline's consumption of them.
#include "Store/ProcessStore.h"

namespace quillmoor::core {

void ProcessStore::publishDisplaySnapshot(bool sameIdentitySet, bool hasStructuralMutation, bool metricsOnlyMutations,
                                          bool orderChanged) {
    rebuildDisplaySnapshotReturning();
    tree_.publish({sameIdentitySet, hasStructuralMutation, metricsOnlyMutations, orderChanged});
}

std::optional<ProcessStore::ConsumedTreeDiff> ProcessStore::consumeTreeDiff() { return tree_.consumeDiff(); }

void ProcessStore::restartTreeDiffAtCurrentSnapshot() { tree_.restartDiffAtCurrent(); }

TreeReloadAnimation ProcessStore::consumeReloadAnimation() { return tree_.consumeReloadAnimation(); }

}  // namespace quillmoor::core
