// The single-slot hand-off: one take per filled slot, the newest result wins, nothing waits after a take.
#include <gtest/gtest.h>

#include "Coordinator/PollHandoff.h"

namespace quillmoor::appkit {
namespace {

core::PollOutcome version(uint64_t v) { return core::PollOutcome::success({v, {}, {}, std::nullopt}); }

TEST(PollHandoffTest, ANewerResultReplacesTheOneNotYetTaken) {
    PollHandoff handoff;
    EXPECT_FALSE(handoff.isPending());
    EXPECT_TRUE(handoff.offer(version(1)));   // empty slot: the caller posts a take
    EXPECT_FALSE(handoff.offer(version(2)));  // a take is already on its way
    EXPECT_FALSE(handoff.offer(core::PollOutcome::failure({QStringLiteral("late"), std::nullopt})));
    EXPECT_TRUE(handoff.offer(version(3)) == false && handoff.isPending());
    const auto taken = handoff.take();
    ASSERT_TRUE(taken && taken->snapshot);
    EXPECT_EQ(taken->snapshot->version, 3u);
    EXPECT_FALSE(handoff.isPending());
    EXPECT_FALSE(handoff.take());
    EXPECT_TRUE(handoff.offer(version(4)));  // emptied by the take: the next result needs a take again
}

}  // namespace
}  // namespace quillmoor::appkit
