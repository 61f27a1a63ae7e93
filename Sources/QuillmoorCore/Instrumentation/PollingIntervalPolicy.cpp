// The cadence table: the preference while active, slower in the background, a fixed slow pace while hidden.
#include "Instrumentation/PollingIntervalPolicy.h"

#include <algorithm>
#include <limits>

namespace quillmoor::core {

int64_t PollingIntervalPolicy::effectiveIntervalMs(int64_t userIntervalMs, PollingPresentationState presentation) {
    const int64_t base = std::max(userIntervalMs, kMinimumActiveMs);
    switch (presentation) {
    case PollingPresentationState::active:
        return base;
    case PollingPresentationState::backgroundVisible: {
        // Doubling a preference beyond 2^62 ms would overflow; such a cadence saturates instead.
        constexpr int64_t kLargestDoublable = std::numeric_limits<int64_t>::max() / 2;
        const int64_t doubled = base > kLargestDoublable ? std::numeric_limits<int64_t>::max() : 2 * base;
        return std::max(doubled, kMinimumBackgroundMs);
    }
    case PollingPresentationState::hiddenOrMiniaturized:
        return kHiddenMs;
    }
    return base;
}

}  // namespace quillmoor::core
