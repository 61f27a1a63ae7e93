// The one place a poll result waits between the polling thread and the GUI thread. At most one result waits:
// a GUI thread that is held up costs one result's memory, not one per poll.
#pragma once

#include <mutex>
#include <optional>

#include "Bridge/TelemetryProviding.h"

namespace quillmoor::appkit {

class PollHandoff {
public:
    // Polling thread: whether a result is still waiting, so the next poll can be skipped.
    bool isPending() const;
    // Polling thread: leaves `outcome` for the GUI thread; a newer result replaces one not yet taken.
    // True when nothing was waiting, so the caller posts one take to the GUI thread.
    bool offer(core::PollOutcome outcome);
    // GUI thread: the waiting result, if any; the slot is empty afterwards.
    std::optional<core::PollOutcome> take();

private:
    mutable std::mutex mutex_;
    std::optional<core::PollOutcome> pending_;
};

}  // namespace quillmoor::appkit
