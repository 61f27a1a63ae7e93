// The polling thread's passes.
#include "Coordinator/PollingLoop.h"

#include <chrono>

namespace quillmoor::appkit {

PollingLoop::PollingLoop(Shared shared, std::shared_ptr<PollHandoff> handoff, Notify notify)
    : state_(std::make_shared<State>(std::move(shared), std::move(handoff), std::move(notify))),
      thread_([state = state_](std::stop_token stop) { run(state, stop); }) {}

// After abandon() the thread is no longer joinable, so this returns without waiting.
PollingLoop::~PollingLoop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void PollingLoop::abandon() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.detach();
}

void PollingLoop::run(const std::shared_ptr<State> &state, std::stop_token stop) {
    const Shared &shared = state->shared;
    while (!stop.stop_requested()) {
        // A result the GUI thread has not taken yet: polling again would only replace it.
        if (!state->handoff->isPending()) {
            std::optional<core::PollOutcome> outcome;
            {
                const std::lock_guard lock(*shared.pollLock);
                // Another loop's poll may have held the lock for a while, so a stop requested
                // during that wait is caught before polling.
                if (stop.stop_requested()) break;
                outcome = shared.telemetry->poll();
            }
            if (stop.stop_requested()) break;
            // Only an offer that reports an empty hand-off notifies; replacing a waiting result
            // relies on the take already posted.
            if (state->handoff->offer(std::move(*outcome))) state->notify();
        }
        // Also reached when the poll was skipped, which keeps a pending result from turning this
        // into a busy loop.
        shared.sleeper->sleep(std::chrono::milliseconds(shared.intervalMs->load()), stop);
    }
    // Set last, on every way out of the loop above, so whoever sees it can join almost at once.
    state->finished.store(true);
}

}  // namespace quillmoor::appkit
