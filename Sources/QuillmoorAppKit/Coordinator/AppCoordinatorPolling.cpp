// The ingest of each poll on the GUI thread, the interval preference and the inspector's upkeep; the loop
// itself and its cadence are the polling controller's.
#include "Coordinator/AppCoordinator.h"
#include "Instrumentation/PollPipelineSignposts.h"
#include "Instrumentation/PollingIntervalPolicy.h"

namespace quillmoor::appkit {

void AppCoordinator::setPollingIntervalMs(int64_t intervalMs) {
    core::AppPreferences updated = preferences_;
    updated.pollingIntervalMs = core::PollingIntervalPolicy::clampedPreferenceMs(intervalMs);
    commitPreferences(updated);
    polling_->start();
}

void AppCoordinator::ingestPollResult(core::ProcessSnapshot snapshot) {
    using Signposts = core::PollPipelineSignposts;
    const auto state = Signposts::begin(Signposts::Interval::storeApply);
    std::vector<core::ProcessSummary> storage = processStore_->applySnapshot(std::move(snapshot));
    Signposts::end(Signposts::Interval::storeApply, state);
    telemetry_->recycleRows(std::move(storage));

    const core::IdentitySet &pinned = processStore_->pinnedIdentities();
    const core::IdentitySet kept = pinPruner_.prune(pinned, processStore_->liveProcessesByIdentity());
    if (kept != pinned) {
        processStore_->setPinnedIdentities(kept);
        persistPinnedProcesses();
    }

    processStore_->tryMarkLiveTreeReady(polling_->isStartupHelperResolved());

    if (processStore_->isLiveTreeReady() && !didAutoSelectInitialProcess_ && !processStore_->selectedIdentity()) {
        const core::IdentityList roots = processStore_->visibleRootIdentities();
        if (!roots.empty()) {
            // The keyboard is not asked for here: the tree takes it once, as it becomes ready, unless the user
            // has put it elsewhere; a selection that waited for a search to match never moves it.
            didAutoSelectInitialProcess_ = true;
            processStore_->select(roots.front());
            reloadInspectorSelection();
        } else {
            inspectorLoop_->refreshOverviewIfSelected();
        }
    } else {
        inspectorLoop_->refreshOverviewIfSelected();
    }
}

// Inspector upkeep

std::optional<InspectorSelection> AppCoordinator::inspectorSelection() const {
    return appkit::inspectorSelection(*processStore_);
}

void AppCoordinator::reloadInspectorSelection() { inspectorLoop_->reloadSelection(); }

void AppCoordinator::catchUpInspectorDetailsIfNeeded() { inspectorLoop_->catchUpDetailsIfNeeded(); }

void AppCoordinator::setInspectorRefreshIntervalMs(int64_t intervalMs) {
    core::AppPreferences updated = preferences_;
    updated.inspectorRefreshIntervalMs = InspectorRefreshLoop::effectiveIntervalMs(intervalMs);
    commitPreferences(updated);  // restarts the detail refresh when the interval changed
}

}  // namespace quillmoor::appkit
