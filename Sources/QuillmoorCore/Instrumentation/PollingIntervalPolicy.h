// How long to wait between polls, given the user's preference and how visible the window is.
#pragma once

#include <cstdint>

#include "Instrumentation/PollingPresentationState.h"

namespace quillmoor::core {

class PollingIntervalPolicy {
public:
    static constexpr int64_t kMinimumActiveMs = 250;
    static constexpr int64_t kMinimumBackgroundMs = 2000;
    static constexpr int64_t kHiddenMs = 10000;
    // Bounds of a stored preference: a hand-edited record must give neither a busy loop nor an overflow.
    static constexpr int64_t kMaximumPreferenceMs = 3'600'000;

    PollingIntervalPolicy() = delete;

    static int64_t effectiveIntervalMs(int64_t userIntervalMs, PollingPresentationState presentation);
    // The preference brought into 250 ms ... 1 h.
    static constexpr int64_t clampedPreferenceMs(int64_t userIntervalMs) {
        return userIntervalMs < kMinimumActiveMs        ? kMinimumActiveMs
               : userIntervalMs > kMaximumPreferenceMs ? kMaximumPreferenceMs
                                                       : userIntervalMs;
    }
};

}  // namespace quillmoor::core
