// The polling loop's control, the cadence cache and the ingest of each poll on the GUI thread.
#include <QPointer>

#include "Coordinator/AppCoordinator.h"
#include "Coordinator/GuiExecutor.h"
#include "Coordinator/PollHandoff.h"
#include "Coordinator/PollSleeper.h"
#include "Coordinator/PollingLoop.h"
#include "Instrumentation/PollPipelineSignposts.h"
#include "Instrumentation/PollingIntervalPolicy.h"
#include "Logging/AppLog.h"

namespace quillmoor::appkit {

int64_t AppCoordinator::effectivePollingIntervalMs() const {
    return core::PollingIntervalPolicy::effectiveIntervalMs(preferences_.pollingIntervalMs, pollingPresentationState_);
}

void AppCoordinator::updatePollingCadenceCache() {
    cachedEffectivePollingIntervalMs_->store(effectivePollingIntervalMs());
}

bool AppCoordinator::isPausedInBackground() const {
    return preferences_.pauseOnBackground &&
           pollingPresentationState_ == core::PollingPresentationState::hiddenOrMiniaturized;
}

void AppCoordinator::startLoop() {
    retireLoop();
    const uint64_t generation = ++loopGeneration_;
    PollingLoop::Shared shared{telemetry_, pollLock_, services_.sleeper, cachedEffectivePollingIntervalMs_};
    std::shared_ptr<GuiExecutor> executor = services_.executor;
    QPointer<AppCoordinator> self(this);
    auto handoff = std::make_shared<PollHandoff>();
    loop_ = std::make_unique<PollingLoop>(std::move(shared), handoff, [executor, self, generation, handoff] {
        // One take per result landing in an empty hand-off; it finds the newest result by the time it runs.
        executor->post([self, generation, handoff] {
            std::optional<core::PollOutcome> outcome = handoff->take();
            if (self && outcome) self->handlePollOutcome(generation, std::move(*outcome));
        });
    });
    inspectorLoop_->start();  // the inspector's detail refresh runs while the polling thread does
}

void AppCoordinator::retireLoop() {
    if (inspectorLoop_) inspectorLoop_->stop();
    if (loop_) {
        loop_->requestStop();
        retiringLoops_.push_back(std::move(loop_));
        ++loopGeneration_;  // whatever the retired loop still delivers is dropped
    }
    reapFinishedLoops();
}

void AppCoordinator::reapFinishedLoops() {
    std::erase_if(retiringLoops_, [](const std::unique_ptr<PollingLoop> &loop) { return loop->hasFinished(); });
}

void AppCoordinator::reconcileLoopWithPresentation() {
    if (!pollingRequested_) return;
    if (isPausedInBackground()) {
        retireLoop();
    } else if (!loop_) {
        startLoop();  // its first pass is the catch-up poll
    }
}

void AppCoordinator::startPolling() {
    const bool wasRequested = pollingRequested_;
    pollingRequested_ = true;
    retireLoop();
    if (!isPausedInBackground()) startLoop();
    if (!wasRequested) emit isPollingChanged();
}

void AppCoordinator::stopPolling() {
    const bool wasRequested = pollingRequested_;
    pollingRequested_ = false;
    retireLoop();
    processStore_->clearNetworkMetrics();
    if (wasRequested) emit isPollingChanged();
}

void AppCoordinator::setPollingPresentationState(core::PollingPresentationState state) {
    if (state == pollingPresentationState_) return;
    pollingPresentationState_ = state;
    updatePollingCadenceCache();
    emit pollingPresentationStateChanged();
    if (state == core::PollingPresentationState::active) {
        resumeOrForcePoll();
    } else {
        reconcileLoopWithPresentation();
    }
}

void AppCoordinator::resumeOrForcePoll() {
    if (!pollingRequested_) {
        startPolling();
    } else if (!loop_) {
        reconcileLoopWithPresentation();
    } else {
        // The loop polls now instead of finishing its (possibly long, hidden-window) sleep.
        services_.sleeper->wake();
    }
}

void AppCoordinator::setPollingIntervalMs(int64_t intervalMs) {
    core::AppPreferences updated = preferences_;
    updated.pollingIntervalMs = core::PollingIntervalPolicy::clampedPreferenceMs(intervalMs);
    commitPreferences(updated);
    startPolling();
}

void AppCoordinator::markStartupHelperResolved() {
    startupHelperResolved_ = true;
    processStore_->tryMarkLiveTreeReady(true);
}

void AppCoordinator::handlePollOutcome(uint64_t generation, core::PollOutcome outcome) {
    reapFinishedLoops();
    if (generation != loopGeneration_ || !loop_) return;  // a stopped or replaced loop's result
    acceptPollOutcome(outcome);
}

void AppCoordinator::acceptPollOutcome(const core::PollOutcome &outcome) {
    if (outcome.snapshot) {
        // Never step the tree back: an older poll that arrives late is dropped.
        if (lastAppliedVersion_ && outcome.snapshot->version <= *lastAppliedVersion_) return;
        lastAppliedVersion_ = outcome.snapshot->version;
        ingestPollResult(*outcome.snapshot);
    } else if (outcome.error) {
        recordPollError(*outcome.error);
    }
}

void AppCoordinator::recordPollError(const core::TelemetryError &error) {
    core::AppLog::error(QStringLiteral("poll"), error.description);
    processStore_->recordPollError(error);
}

void AppCoordinator::ingestPollResult(const core::ProcessSnapshot &snapshot) {
    using Signposts = core::PollPipelineSignposts;
    const auto state = Signposts::begin(Signposts::Interval::storeApply);
    processStore_->applySnapshot(snapshot);
    Signposts::end(Signposts::Interval::storeApply, state);

    const core::IdentitySet &pinned = processStore_->pinnedIdentities();
    const core::IdentitySet kept = pinPruner_.prune(pinned, processStore_->liveProcessesByIdentity());
    if (kept != pinned) {
        processStore_->setPinnedIdentities(kept);
        persistPinnedProcesses();
    }

    processStore_->tryMarkLiveTreeReady(startupHelperResolved_);

    if (processStore_->isLiveTreeReady() && !didAutoSelectInitialProcess_ && !processStore_->selectedIdentity()) {
        const core::IdentityList roots = processStore_->visibleRootIdentities();
        if (!roots.empty()) {
            didAutoSelectInitialProcess_ = true;
            processStore_->select(roots.front());
            reloadInspectorSelection();
            raiseTreeFocusToken();
        } else {
            inspectorLoop_->refreshOverviewIfSelected();
        }
    } else {
        inspectorLoop_->refreshOverviewIfSelected();
    }

    if (!processStore_->isLiveTreeReady() && processStore_->hasLiveProcesses() && !warmupPollScheduled_) {
        warmupPollScheduled_ = true;
        scheduleWarmupPoll();
    }
}

void AppCoordinator::scheduleWarmupPoll() {
    QPointer<AppCoordinator> self(this);
    services_.executor->postDelayed(kWarmupDelay, [self] {
        if (self) self->runWarmupPoll();
    });
}

void AppCoordinator::runWarmupPoll() {
    if (processStore_->isLiveTreeReady() || !loop_) return;
    // The loop takes the warm-up poll, so it stays in order with the loop's own polls.
    services_.sleeper->wake();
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
