// Single-slot hand-off of poll results.
#include "Coordinator/PollHandoff.h"

#include <utility>

namespace quillmoor::appkit {

// Guards one optional slot with a mutex, which offer fills and take empties.
bool PollHandoff::isPending() const {
    const std::lock_guard lock(mutex_);
    return pending_.has_value();
}

bool PollHandoff::offer(core::PollOutcome outcome) {
    std::optional<core::PollOutcome> replaced;  // freed outside the lock
    const std::lock_guard lock(mutex_);
    // Read before the exchange: when a result was already waiting, its take is already posted and
    // will fetch the newer one.
    const bool wasEmpty = !pending_;
    replaced = std::exchange(pending_, std::move(outcome));
    return wasEmpty;
}

std::optional<core::PollOutcome> PollHandoff::take() {
    const std::lock_guard lock(mutex_);
    // Moving alone would leave the optional engaged with a hollow value, so the slot is reset
    // explicitly.
    return std::exchange(pending_, std::nullopt);
}

}  // namespace quillmoor::appkit
