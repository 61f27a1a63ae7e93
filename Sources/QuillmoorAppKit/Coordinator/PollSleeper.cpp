// Condition-variable sleep that a stop token interrupts.
#include "Coordinator/PollSleeper.h"

namespace quillmoor::appkit {

void ConditionPollSleeper::sleep(std::chrono::milliseconds interval, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    condition_.wait_for(lock, stop, interval, [this] { return woken_; });
    // A stopping loop leaves the wake for the loop that replaces it.
    if (!stop.stop_requested()) woken_ = false;
}

void ConditionPollSleeper::wake() {
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    condition_.notify_all();
}

}  // namespace quillmoor::appkit
