// One polling thread: poll, hand the result on, sleep the cached interval, until stopped. Polls of all
// loops share one lock, so the engine never runs two polls at once. While the GUI thread has not taken the
// last result the loop skips its polls, so a stalled GUI thread never has more than one result waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Bridge/TelemetryProviding.h"
#include "Coordinator/PollHandoff.h"
#include "Coordinator/PollSleeper.h"

namespace quillmoor::appkit {

class PollingLoop {
public:
    // Runs on the loop thread when a result lands in an empty hand-off; a stopped loop delivers nothing more.
    using Notify = std::function<void()>;

    struct Shared {
        std::shared_ptr<core::TelemetryProviding> telemetry;
        std::shared_ptr<std::mutex> pollLock;
        std::shared_ptr<PollSleeper> sleeper;
        std::shared_ptr<const std::atomic<int64_t>> intervalMs;  // read before every sleep
    };

    // The first poll starts at once.
    PollingLoop(Shared shared, std::shared_ptr<PollHandoff> handoff, Notify notify);
    // Requests the stop and waits for a poll under way, unless the loop was abandoned.
    ~PollingLoop();
    PollingLoop(const PollingLoop &) = delete;
    PollingLoop &operator=(const PollingLoop &) = delete;

    // Returns at once; the thread ends after its poll under way, if any.
    void requestStop() { thread_.request_stop(); }
    bool hasFinished() const { return state_->finished.load(); }
    // Stops the loop without waiting for it: a poll under way finishes on its own thread, which keeps what
    // it needs, and delivers nothing.
    void abandon();

private:
    // What the thread reads: its own, so that an abandoned thread outlives the loop object safely.
    struct State {
        Shared shared;
        std::shared_ptr<PollHandoff> handoff;
        Notify notify;
        std::atomic<bool> finished{false};
    };
    static void run(const std::shared_ptr<State> &state, std::stop_token stop);

    std::shared_ptr<State> state_;
    std::jthread thread_;  // last: started once everything it reads exists
};

}  // namespace quillmoor::appkit
