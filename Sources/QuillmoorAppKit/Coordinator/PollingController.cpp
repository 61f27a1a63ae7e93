/*
 * Keeps at most one current polling loop and decides which of its results reach the store. A
 * loop's notification posts a task through the executor; that task takes the outcome from the
 * hand-off and passes it to handleOutcome(), which checks the generation, and then to accept(),
 * which checks the snapshot version before ingesting. The generation moves on whenever a loop is
 * started or retired, so late deliveries are told apart without waiting for the old thread.
 * Presentation and preference changes reach a loop through the shared cached interval, by waking
 * the sleeper, or by retiring and starting loops.
 */
#include "Coordinator/PollingController.h"

#include <QPointer>

#include "Platform/GuiExecutor.h"
#include "Coordinator/PollHandoff.h"
#include "Coordinator/PollSleeper.h"
#include "Coordinator/PollingLoop.h"
#include "Instrumentation/PollingIntervalPolicy.h"
#include "Logging/AppLog.h"
#include "Persistence/AppPreferences.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

// The cached interval is seeded from preferredIntervalMs_, so that member must stay declared
// before it. The policy is first applied when updateCadenceCache() runs.
PollingController::PollingController(core::ProcessStore &store, Ingest ingest,
                                     std::shared_ptr<core::TelemetryProviding> telemetry,
                                     std::shared_ptr<PollSleeper> sleeper, std::shared_ptr<GuiExecutor> executor,
                                     QObject *parent)
    : QObject(parent),
      store_(store),
      ingest_(std::move(ingest)),
      telemetry_(std::move(telemetry)),
      sleeper_(std::move(sleeper)),
      executor_(std::move(executor)),
      preferredIntervalMs_(core::AppPreferences::defaults().pollingIntervalMs),
      pauseOnBackground_(core::AppPreferences::defaults().pauseOnBackground),
      cachedEffectiveIntervalMs_(std::make_shared<std::atomic<int64_t>>(preferredIntervalMs_)),
      pollLock_(std::make_shared<std::mutex>()) {}

PollingController::~PollingController() {
    // A poll under way must finish before the state its result would reach goes away.
    for (auto &loop : retiringLoops_) loop->requestStop();
    if (loop_) loop_->requestStop();
    // Destroying a loop joins its thread. All stops are requested before this first join, so the
    // threads wind down together instead of one after another.
    loop_.reset();
    retiringLoops_.clear();
}

int64_t PollingController::effectiveIntervalMs() const {
    return core::PollingIntervalPolicy::effectiveIntervalMs(preferredIntervalMs_, presentationState_);
}

void PollingController::updateCadenceCache() { cachedEffectiveIntervalMs_->store(effectiveIntervalMs()); }

void PollingController::setPreferredCadence(int64_t intervalMs, bool pauseOnBackground) {
    preferredIntervalMs_ = intervalMs;
    pauseOnBackground_ = pauseOnBackground;
    // The sleeper is not woken, so a new interval counts from the loop's next sleep. A changed
    // pause preference takes hold at the next reconcileWithPresentation().
    updateCadenceCache();
}

bool PollingController::isPausedInBackground() const {
    return pauseOnBackground_ && presentationState_ == core::PollingPresentationState::hiddenOrMiniaturized &&
           store_.isLiveTreeReady();
}

void PollingController::startLoop() {
    retireLoop();
    // With a first loop at generation 1, a restart retires it (2) and starts the next (3); tasks
    // still queued with 1 no longer match.
    const uint64_t generation = ++loopGeneration_;
    PollingLoop::Shared shared{telemetry_, pollLock_, sleeper_, cachedEffectiveIntervalMs_};
    std::shared_ptr<GuiExecutor> executor = executor_;
    QPointer<PollingController> self(this);
    // Each loop gets its own hand-off, so a result left by a retired loop cannot make the new one
    // skip its polls.
    auto handoff = std::make_shared<PollHandoff>();
    loop_ = std::make_unique<PollingLoop>(std::move(shared), handoff, [executor, self, generation, handoff] {
        // One take per result landing in an empty hand-off; it finds the newest result by the time it runs.
        executor->post([self, generation, handoff] {
            // Taken before the generation is checked: emptying the hand-off is what lets the loop
            // poll again.
            std::optional<core::PollOutcome> outcome = handoff->take();
            if (self && outcome) self->handleOutcome(generation, std::move(*outcome));
        });
    });
    emit loopStarted();
}

void PollingController::retireLoop() {
    // Sent even when no loop runs, and twice when start() goes on to startLoop(), so listeners
    // must accept repeats.
    emit loopRetiring();
    if (loop_) {
        loop_->requestStop();
        // Kept rather than destroyed, because destruction would block this thread until the poll
        // under way returns.
        retiringLoops_.push_back(std::move(loop_));
        ++loopGeneration_;  // whatever the retired loop still delivers is dropped
    }
    reapFinishedLoops();
}

void PollingController::reapFinishedLoops() {
    // A finished loop's thread has left its passes, so the join on erasing it is short.
    std::erase_if(retiringLoops_, [](const std::unique_ptr<PollingLoop> &loop) { return loop->hasFinished(); });
}

bool PollingController::allLoopsFinished() {
    reapFinishedLoops();
    return retiringLoops_.empty() && !loop_;
}

void PollingController::reconcileWithPresentation() {
    // Changes nothing when the loop already fits the state, which is why accept() can call it
    // after each snapshot it applies.
    if (!requested_) return;
    if (isPausedInBackground()) {
        if (loop_) retireLoop();
    } else if (!loop_) {
        startLoop();  // its first pass is the catch-up poll
    }
}

void PollingController::start() {
    const bool wasRequested = requested_;
    requested_ = true;
    // A running loop is replaced, not kept: the new one polls at once. While paused none starts,
    // and requested_ lets a later reconcile do it.
    retireLoop();
    if (!isPausedInBackground()) startLoop();
    if (!wasRequested) emit requestedChanged();
}

void PollingController::stop() {
    const bool wasRequested = requested_;
    requested_ = false;
    retireLoop();
    store_.clearNetworkMetrics();
    if (wasRequested) emit requestedChanged();
}

void PollingController::abandonPollsUnderWay() {
    requested_ = false;
    retireLoop();
    // retireLoop() has moved the running loop into this list too. abandon() detaches each thread,
    // so clearing the list joins nothing.
    for (auto &loop : retiringLoops_) loop->abandon();
    retiringLoops_.clear();
}

void PollingController::setPresentationState(core::PollingPresentationState state) {
    if (state == presentationState_) return;
    presentationState_ = state;
    // Refreshed before any loop is started or woken below, so its next sleep uses the new state's
    // interval.
    updateCadenceCache();
    emit presentationStateChanged();
    // Turning active does more than reconcile: it starts polling that is not currently requested
    // and wakes a loop that is already running.
    if (state == core::PollingPresentationState::active) {
        resumeOrForcePoll();
    } else {
        reconcileWithPresentation();
    }
}

void PollingController::resumeOrForcePoll() {
    if (!requested_) {
        start();
    } else if (!loop_) {
        reconcileWithPresentation();
    } else {
        // The loop polls now instead of finishing its (possibly long, hidden-window) sleep.
        sleeper_->wake();
    }
}

void PollingController::markStartupHelperResolved() {
    startupHelperResolved_ = true;
    store_.tryMarkLiveTreeReady(true);
    // Tree readiness is one of the pause conditions, so a hidden window's loop may have to rest
    // from here on.
    reconcileWithPresentation();
}

void PollingController::handleOutcome(uint64_t generation, core::PollOutcome outcome) {
    reapFinishedLoops();
    if (generation != loopGeneration_ || !loop_) return;  // a stopped or replaced loop's result
    accept(std::move(outcome));
}

void PollingController::accept(core::PollOutcome outcome) {
    if (outcome.snapshot) {
        // Never step the tree back: an older poll that arrives late is dropped.
        const uint64_t version = outcome.snapshot->version;
        // After version 7, a 7 or a 5 is dropped and an 8 is applied; the first snapshot has
        // nothing to compare with. The mark is kept across restarts.
        if (lastAppliedVersion_ && version <= *lastAppliedVersion_) return;
        lastAppliedVersion_ = version;
        ingest_(std::move(*outcome.snapshot));
        emit snapshotArrived(version);
        considerWarmupPoll();
        // The first rows may have made the tree ready while the window is out of sight: the pause holds now.
        reconcileWithPresentation();
    } else if (outcome.error) {
        recordError(*outcome.error);
    }
}

void PollingController::recordError(const core::TelemetryError &error) {
    core::AppLog::error(QStringLiteral("poll"), error.description);
    store_.recordPollError(error);
}

void PollingController::considerWarmupPoll() {
    // The flag is not reset, so one controller schedules this poll at most once, and only after
    // live rows exist.
    if (store_.isLiveTreeReady() || !store_.hasLiveProcesses() || warmupPollScheduled_) return;
    warmupPollScheduled_ = true;
    QPointer<PollingController> self(this);
    executor_->postDelayed(kWarmupDelay, [self] {
        if (self) self->runWarmupPoll();
    });
}

void PollingController::runWarmupPoll() {
    // Checked again because things may have changed since scheduling. Without a loop nothing is
    // lost: the next one begins with a poll.
    if (store_.isLiveTreeReady() || !loop_) return;
    // The loop takes the warm-up poll, so it stays in order with the loop's own polls.
    sleeper_->wake();
}

}  // namespace quillmoor::appkit
