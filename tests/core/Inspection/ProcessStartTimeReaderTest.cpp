/*
 * Checks that a pid paired with a start time still names the same process. The first test gives
 * stillNames a fake reader, so the tolerance can be tested to the millisecond. The second uses
 * readLive on a real child, first while it runs and then after it has been killed and reaped.
 */
#include "Inspection/ProcessStartTimeReader.h"

#include <gtest/gtest.h>

#include <csignal>

#include "../Control/ChildProcess.h"

namespace quillmoor::core {
namespace {

TEST(ProcessStartTime, StillNamesWithinTheSignalTolerance) {
    struct Case {
        const char *name;
        std::optional<uint64_t> live;
        bool expected;
    };
    constexpr uint64_t chosen = 1'700'000'000'000;
    const Case cases[] = {
        {"same start", chosen, true},
        {"a second later", chosen + 1000, true},
        {"a second earlier", chosen - 1000, true},
        {"a newer process", chosen + 1001, false},
        {"no such process", std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Starts at 0, a pid no case uses, so the check below fails if the reader is never called.
        int32_t asked = 0;
        const ProcessStartTimeReader reader = [&](int32_t pid) {
            asked = pid;
            return c.live;
        };
        EXPECT_EQ(ProcessStartTime::stillNames(reader, {42, chosen}), c.expected) << c.name;
        EXPECT_EQ(asked, 42) << c.name;
    }
}

// The child works its identity out from /proc/PID/stat and the boot time on its own.
TEST(ProcessStartTime, ReadsTheLiveProcessAndNothingOnceItIsGone) {
    testing::ChildProcess child(testing::sleepForever);
    const ProcessIdentity identity = child.identity();
    EXPECT_TRUE(ProcessStartTime::stillNames(ProcessStartTime::readLive, identity));
    EXPECT_FALSE(ProcessStartTime::stillNames(ProcessStartTime::readLive, {identity.pid, identity.startTimeUnixMs + 60'000}));
    ::kill(child.pid(), SIGKILL);
    // A killed child keeps its /proc entry as a zombie until it is waited for, so the checks below
    // must come after this.
    child.reap();
    EXPECT_FALSE(ProcessStartTime::stillNames(ProcessStartTime::readLive, identity));
    EXPECT_EQ(ProcessStartTime::readLive(0), std::nullopt);
    EXPECT_EQ(ProcessStartTime::readLive(-4), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::core
