// The polling cadence for each presentation state, and the state's text form.
#include <gtest/gtest.h>

#include <limits>

#include "Instrumentation/PollingIntervalPolicy.h"

using namespace quillmoor::core;

namespace {

// When active, the user's interval counts, but never below 250 ms. When visible in the background
// it is doubled, with a floor of 2000 ms. When hidden or miniaturized the result is 10000 ms for a
// short and a long user interval alike.
TEST(PollingIntervalPolicyTest, EffectiveIntervalTable) {
    using P = PollingPresentationState;
    struct Case {
        int64_t userMs;
        P presentation;
        int64_t expected;
    };
    // Doubling 999 gives 1998, which is raised to 2000, while 1001 gives 2002 and stands. In the
    // last two rows doubling would overflow int64_t, so the result stops at the maximum; max / 2 +
    // 1 is the smallest value for which that happens.
    const Case cases[] = {
        {250, P::active, 250},
        {249, P::active, 250},
        {100, P::active, 250},
        {0, P::active, 250},
        {-5, P::active, 250},
        {1500, P::active, 1500},
        {100, P::backgroundVisible, 2000},
        {999, P::backgroundVisible, 2000},
        {1000, P::backgroundVisible, 2000},
        {1001, P::backgroundVisible, 2002},
        {1500, P::backgroundVisible, 3000},
        {-1, P::backgroundVisible, 2000},
        {100, P::hiddenOrMiniaturized, 10000},
        {60000, P::hiddenOrMiniaturized, 10000},
        {std::numeric_limits<int64_t>::max(), P::backgroundVisible, std::numeric_limits<int64_t>::max()},
        {std::numeric_limits<int64_t>::max() / 2 + 1, P::backgroundVisible, std::numeric_limits<int64_t>::max()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PollingIntervalPolicy::effectiveIntervalMs(c.userMs, c.presentation), c.expected)
            << "user " << c.userMs << " presentation " << rawValue(c.presentation);
    }
}

TEST(PollingIntervalPolicyTest, PresentationStateRawValuesRoundTrip) {
    for (PollingPresentationState state : kAllPollingPresentationStates) {
        EXPECT_EQ(pollingPresentationStateFromRaw(rawValue(state)), state);
    }
    EXPECT_STREQ(rawValue(PollingPresentationState::hiddenOrMiniaturized), "hiddenOrMiniaturized");
    // Matching is exact: case, shortened names and trailing spaces all count.
    for (const char *bad : {"", "Active", "hidden", "active "}) {
        EXPECT_FALSE(pollingPresentationStateFromRaw(bad).has_value());
    }
}

}  // namespace
