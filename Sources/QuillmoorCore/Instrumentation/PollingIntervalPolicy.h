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

    PollingIntervalPolicy() = delete;

    static int64_t effectiveIntervalMs(int64_t userIntervalMs, PollingPresentationState presentation);
};

}  // namespace quillmoor::core
