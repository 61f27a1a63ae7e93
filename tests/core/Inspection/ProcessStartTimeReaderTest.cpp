#include "Inspection/ProcessStartTimeReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "qlm/qlm_control.h"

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
        int32_t asked = 0;
        const ProcessStartTimeReader reader = [&](int32_t pid) {
            asked = pid;
            return c.live;
        };
        EXPECT_EQ(ProcessStartTime::stillNames(reader, {42, chosen}), c.expected) << c.name;
        EXPECT_EQ(asked, 42) << c.name;
    }
}

TEST(ProcessStartTime, ReadsTheLiveProcessFromTheNativeLibrary) {
    const auto self = static_cast<int32_t>(::getpid());
    QlmProcessIdentity facts{};
    ASSERT_EQ(qlm_read_process_identity(self, &facts), 0);
    EXPECT_EQ(ProcessStartTime::readLive(self), facts.start_time_unix_ms);
    EXPECT_EQ(ProcessStartTime::readLive(0), std::nullopt);
    EXPECT_EQ(ProcessStartTime::readLive(-4), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::core
