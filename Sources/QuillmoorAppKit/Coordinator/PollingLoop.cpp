// The polling thread's passes.
#include "Coordinator/PollingLoop.h"

#include <chrono>

namespace quillmoor::appkit {

PollingLoop::PollingLoop(Shared shared, Deliver deliver)
    : shared_(std::move(shared)), deliver_(std::move(deliver)), thread_([this](std::stop_token stop) { run(stop); }) {}

PollingLoop::~PollingLoop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void PollingLoop::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::optional<core::PollOutcome> outcome;
        {
            const std::lock_guard lock(*shared_.pollLock);
            if (stop.stop_requested()) break;
            outcome = shared_.telemetry->poll();
        }
        if (stop.stop_requested()) break;
        deliver_(std::move(*outcome));
        shared_.sleeper->sleep(std::chrono::milliseconds(shared_.intervalMs->load()), stop);
    }
    finished_.store(true);
}

}  // namespace quillmoor::appkit
