// The polling thread's owner on the GUI thread: starts, rests and retires the loop, keeps the cadence the
// loop sleeps by, filters results of retired loops and stale versions, and takes the one warm-up poll.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Bridge/TelemetryProviding.h"
#include "Instrumentation/PollingPresentationState.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

class GuiExecutor;
class PollSleeper;
class PollingLoop;

class PollingController final : public QObject {
    Q_OBJECT

public:
    // The tree is ready only after a second poll: it is asked for as soon as the first has landed.
    static constexpr std::chrono::milliseconds kWarmupDelay{0};

    // Takes each newer snapshot in, its rows moved rather than copied, before the warm-up decision.
    using Ingest = std::function<void(core::ProcessSnapshot &&)>;

    // Starts no thread. The store must outlive the controller.
    PollingController(core::ProcessStore &store, Ingest ingest, std::shared_ptr<core::TelemetryProviding> telemetry,
                      std::shared_ptr<PollSleeper> sleeper, std::shared_ptr<GuiExecutor> executor,
                      QObject *parent = nullptr);
    // Stops the polling thread and waits for a poll under way.
    ~PollingController() override;

    void start();
    // Also clears the store's network figures, which only a running loop keeps current.
    void stop();
    // Whether polling was asked for; the thread itself rests while paused in the background.
    bool isRequested() const { return requested_; }
    bool isLoopRunning() const { return loop_ != nullptr; }
    // Polling was asked for but rests: the pause preference holds it while the window is out of sight, once
    // the tree has shown its first rows.
    bool isPaused() const { return requested_ && isPausedInBackground(); }

    core::PollingPresentationState presentationState() const { return presentationState_; }
    void setPresentationState(core::PollingPresentationState state);
    void resumeOrForcePoll();
    // The preferred interval and the pause preference; refreshes the cadence the loop reads, starts nothing.
    void setPreferredCadence(int64_t intervalMs, bool pauseOnBackground);
    // Starts or rests the thread as the presentation and the pause preference say: the preference rests it
    // only while the window is hidden, minimised or wholly covered, and only once the tree is ready: a window
    // minimised as it starts still gets its first rows, which requests made at the start wait for. A visible
    // background window keeps the background cadence.
    void reconcileWithPresentation();
    int64_t effectiveIntervalMs() const;
    int64_t cachedEffectiveIntervalMs() const { return cachedEffectiveIntervalMs_->load(); }

    void markStartupHelperResolved();
    bool isStartupHelperResolved() const { return startupHelperResolved_; }

    // A result as if the running loop had delivered it: older versions than the last applied are dropped.
    void accept(core::PollOutcome outcome);
    std::optional<uint64_t> lastAppliedVersion() const { return lastAppliedVersion_; }
    // No loop runs and no retired loop is still finishing a poll.
    bool allLoopsFinished();
    // The program ends: every loop is stopped, and a poll under way (the first one over a loaded machine's
    // many processes may take seconds) is left to finish on its own, unwaited for and unseen. Polling can
    // be started again only by start().
    void abandonPollsUnderWay();

signals:
    // A newer snapshot was taken in.
    void snapshotArrived(uint64_t version);
    void requestedChanged();
    void presentationStateChanged();
    // The loop thread began or is being retired; work that runs only while it polls follows these.
    void loopStarted();
    void loopRetiring();

private:
    void handleOutcome(uint64_t generation, core::PollOutcome outcome);
    void recordError(const core::TelemetryError &error);
    void considerWarmupPoll();
    void runWarmupPoll();
    void updateCadenceCache();
    void startLoop();
    void retireLoop();
    void reapFinishedLoops();
    bool isPausedInBackground() const;

    core::ProcessStore &store_;
    Ingest ingest_;
    std::shared_ptr<core::TelemetryProviding> telemetry_;
    std::shared_ptr<PollSleeper> sleeper_;
    std::shared_ptr<GuiExecutor> executor_;

    core::PollingPresentationState presentationState_ = core::PollingPresentationState::active;
    int64_t preferredIntervalMs_;
    bool pauseOnBackground_;
    // Read by the polling thread before each sleep.
    std::shared_ptr<std::atomic<int64_t>> cachedEffectiveIntervalMs_;

    bool startupHelperResolved_ = false;
    bool warmupPollScheduled_ = false;

    // The running loop, loops still finishing a poll after a restart, and what tells their results apart.
    std::shared_ptr<std::mutex> pollLock_;
    std::unique_ptr<PollingLoop> loop_;
    std::vector<std::unique_ptr<PollingLoop>> retiringLoops_;
    bool requested_ = false;
    uint64_t loopGeneration_ = 0;
    std::optional<uint64_t> lastAppliedVersion_;
};

}  // namespace quillmoor::appkit
