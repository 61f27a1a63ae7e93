// The polling thread's passes.
#include "Coordinator/PollingLoop.h"

#include <chrono>

namespace quillmoor::appkit {

PollingLoop::PollingLoop(Shared shared, std::shared_ptr<PollHandoff> handoff, Notify notify)
    : shared_(std::move(shared)),
      handoff_(std::move(handoff)),
      notify_(std::move(notify)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

PollingLoop::~PollingLoop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void PollingLoop::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // A result the GUI thread has not taken yet: polling again would only replace it.
        if (!handoff_->isPending()) {
            std::optional<core::PollOutcome> outcome;
            {
                const std::lock_guard lock(*shared_.pollLock);
                if (stop.stop_requested()) break;
                outcome = shared_.telemetry->poll();
            }
            if (stop.stop_requested()) break;
            if (handoff_->offer(std::move(*outcome))) notify_();
        }
        shared_.sleeper->sleep(std::chrono::milliseconds(shared_.intervalMs->load()), stop);
    }
    finished_.store(true);
}

}  // namespace quillmoor::appkit
