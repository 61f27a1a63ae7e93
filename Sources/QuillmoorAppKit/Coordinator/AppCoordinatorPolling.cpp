// The polling loop's control, the cadence cache and the ingest of each poll on the GUI thread.
#include <QPointer>

#include "Coordinator/AppCoordinator.h"
#include "Coordinator/GuiExecutor.h"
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
    cachedPollingIntervalMs_ = preferences_.pollingIntervalMs;
    cachedEffectivePollingIntervalMs_->store(effectivePollingIntervalMs());
    cachedInspectorRefreshIntervalMs_ = std::max<int64_t>(preferences_.inspectorRefreshIntervalMs, 500);
}

bool AppCoordinator::isPausedInBackground() const {
    return preferences_.pauseOnBackground && pollingPresentationState_ != core::PollingPresentationState::active;
}

void AppCoordinator::startLoop() {
    retireLoop();
    const uint64_t generation = ++loopGeneration_;
    PollingLoop::Shared shared{telemetry_, pollLock_, services_.sleeper, cachedEffectivePollingIntervalMs_};
    std::shared_ptr<GuiExecutor> executor = services_.executor;
    QPointer<AppCoordinator> self(this);
    loop_ = std::make_unique<PollingLoop>(std::move(shared), [executor, self, generation](core::PollOutcome outcome) {
        executor->post([self, generation, outcome = std::move(outcome)]() mutable {
            if (self) self->handlePollOutcome(generation, std::move(outcome));
        });
    });
}

void AppCoordinator::retireLoop() {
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
    cachedEffectivePollingIntervalMs_->store(
        core::PollingIntervalPolicy::effectiveIntervalMs(cachedPollingIntervalMs_, state));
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

    syncInspectorRefreshState();
    processStore_->tryMarkLiveTreeReady(startupHelperResolved_);

    if (processStore_->isLiveTreeReady() && !didAutoSelectInitialProcess_ && !processStore_->selectedIdentity()) {
        const core::IdentityList roots = processStore_->visibleRootIdentities();
        if (!roots.empty()) {
            didAutoSelectInitialProcess_ = true;
            processStore_->select(roots.front());
            reloadInspectorSelection();
            raiseTreeFocusToken();
        } else {
            refreshInspectorOverviewIfSelected();
        }
    } else {
        refreshInspectorOverviewIfSelected();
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

core::InspectorQueryContext AppCoordinator::inspectorContext(const core::ProcessIdentity &identity,
                                                             const core::ProcessSummary &summary) const {
    const core::ChildrenByPid &children = processStore_->childrenByParent();
    const auto it = children.find(summary.identity.pid);
    const auto state = processStore_->rowStates().find(identity);
    return {.childCount = it == children.end() ? 0 : static_cast<int64_t>(it->second.size()),
            .rowPresentation = state == processStore_->rowStates().end() ? core::RowPresentationState::live : state->second};
}

void AppCoordinator::reloadInspectorSelection() {
    const auto &selected = processStore_->selectedIdentity();
    const auto summary = processStore_->inspectorSummary(selected);
    if (!selected || !summary) {
        cachedInspectorRefreshState_.reset();
        if (inspector_) inspector_->reset();
        return;
    }
    const core::InspectorQueryContext context = inspectorContext(*selected, *summary);
    if (context.rowPresentation == core::RowPresentationState::staleDead) {
        cachedInspectorRefreshState_.reset();
    } else {
        cachedInspectorRefreshState_ = CachedInspectorRefreshState{*summary, context};
    }
    if (inspector_) inspector_->load(summary, context);
}

std::optional<AppCoordinator::CachedInspectorRefreshState> AppCoordinator::refreshableSelection() const {
    const auto &selected = processStore_->selectedIdentity();
    const auto summary = processStore_->inspectorSummary(selected);
    if (!selected || !summary) return std::nullopt;
    const core::InspectorQueryContext context = inspectorContext(*selected, *summary);
    // An ended process held in a frozen tree is shown, not refreshed.
    if (context.rowPresentation == core::RowPresentationState::staleDead) return std::nullopt;
    return CachedInspectorRefreshState{*summary, context};
}

void AppCoordinator::syncInspectorRefreshState() {
    cachedInspectorRefreshState_ = inspectorVisible_ ? refreshableSelection() : std::nullopt;
}

void AppCoordinator::refreshInspectorOverviewIfSelected() {
    cachedInspectorRefreshState_ = refreshableSelection();
    if (cachedInspectorRefreshState_ && inspector_) {
        inspector_->refreshOverview(cachedInspectorRefreshState_->summary, cachedInspectorRefreshState_->context);
    }
}

}  // namespace quillmoor::appkit
