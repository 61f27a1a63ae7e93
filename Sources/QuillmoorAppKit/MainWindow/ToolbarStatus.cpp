/*
 * Turns the process store's browsing, freeze and focus state into plain values for the toolbar,
 * without changing the store.
 */
#include "MainWindow/ToolbarStatus.h"

#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

ToolbarStatusChip toolbarStatusChip(const core::ProcessStore &store, bool pollingPaused) {
    const auto &snapshot = store.browsingSavedSnapshot();
    const auto &comparison = store.browsingComparison();
    // Both are needed because the counts come from the comparison: a browsed snapshot without one
    // falls through to the paused and frozen tests.
    if (snapshot && comparison) {
        return {.kind = ToolbarStatusChip::Kind::snapshot,
                .snapshotName = snapshot->name,
                .spawnedCount = comparison->spawnedSinceCapture,
                .endedCount = comparison->endedSinceCapture};
    }
    if (pollingPaused) {
        return {.kind = ToolbarStatusChip::Kind::pollingPaused};
    }
    if (store.isFrozen()) {
        return {.kind = ToolbarStatusChip::Kind::frozen, .pendingCount = store.pendingStructuralCount()};
    }
    return {};
}

std::optional<QString> subtreeFocusChipName(const core::ProcessStore &store) {
    if (!store.focusedIdentity()) {
        return std::nullopt;
    }
    return store.focusedProcessName();
}

const std::vector<PollingChoice> &pollingChoices() {
    // Built on the first call and kept for the program's lifetime, so callers may hold on to the
    // returned reference.
    static const std::vector<PollingChoice> choices{
        {250, "prefs.interval.250ms"}, {500, "prefs.interval.500ms"}, {1000, "prefs.interval.1000ms"}};
    return choices;
}

}  // namespace quillmoor::appkit
