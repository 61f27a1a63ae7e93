/*
 * Each poll returns the snapshot at the current position, which then moves on until it reaches the
 * last one.
 */
#include "RunModes/MockTelemetryProvider.h"

#include <algorithm>

namespace quillmoor::core {

PollOutcome MockTelemetryProvider::poll() {
    if (snapshots_.empty()) {
        return PollOutcome::success(ProcessSnapshot{});
    }
    // Clamped because setSnapshots can leave index_ beyond the end of a shorter list.
    const size_t position = std::min(index_, snapshots_.size() - 1);
    if (index_ < snapshots_.size() - 1) {
        ++index_;
    }
    return PollOutcome::success(snapshots_[position]);
}

}  // namespace quillmoor::core
