/*
 * Feeds hand-written samples to the rate tracker and checks the rates and totals it derives per
 * pid. A row holds received bytes, sent bytes and pid, and the sample adds a time in milliseconds.
 * The first sample after construction or a reset only sets a baseline, so rates need a second one;
 * order therefore matters within each tracker.
 */
#include "network/NetworkRateTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmoor::native {
namespace {

TEST(NetworkRateTrackerTest, RatesFromConsecutiveSamples) {
    struct Case {
        const char *name;
        NetworkSample first;
        NetworkSample second;
        NetworkRateMap expected;
    };
    // A rate is the growth times 1000 over the elapsed milliseconds: 100 bytes in 500 ms give 200
    // per second. If either counter falls, both rates are zero, even though the other grew by 500.
    // A pid first seen in the second sample counts from zero, so 900 bytes in 500 ms give 1800.
    const std::vector<Case> cases = {
        {"growth over one second", {{{1000, 2000, 7}}, 5000}, {{{3000, 2500, 7}}, 6000}, {{7, {2000.0, 500.0, 3000, 2500}}}},
        {"growth over half a second", {{{0, 0, 7}}, 5000}, {{{100, 50, 7}}, 5500}, {{7, {200.0, 100.0, 100, 50}}}},
        {"received counter reset", {{{1000, 2000, 7}}, 5000}, {{{10, 2500, 7}}, 6000}, {{7, {0.0, 0.0, 10, 2500}}}},
        {"sent counter reset", {{{1000, 2000, 7}}, 5000}, {{{1500, 20, 7}}, 6000}, {{7, {0.0, 0.0, 1500, 20}}}},
        {"equal timestamps", {{{1000, 2000, 7}}, 5000}, {{{3000, 2500, 7}}, 5000}, {{7, {0.0, 0.0, 3000, 2500}}}},
        {"older timestamp", {{{1000, 2000, 7}}, 5000}, {{{3000, 2500, 7}}, 4000}, {{7, {0.0, 0.0, 3000, 2500}}}},
        {"new pid starts from zero at the previous sample", {{{1, 1, 7}}, 5000}, {{{1, 1, 7}, {900, 90, 8}}, 5500},
         {{7, {0.0, 0.0, 1, 1}}, {8, {1800.0, 180.0, 900, 90}}}},
        {"new pid in a sample no later than the previous one", {{{1, 1, 7}}, 5000}, {{{4, 4, 8}}, 5000},
         {{8, {0.0, 0.0, 4, 4}}}},
        {"vanished pid loses its rate", {{{1, 1, 7}, {9, 9, 8}}, 5000}, {{{9, 9, 8}}, 6000}, {{8, {0.0, 0.0, 9, 9}}}},
    };
    for (const Case &c : cases) {
        NetworkRateTracker tracker;
        tracker.apply(c.first);
        EXPECT_TRUE(tracker.latestRates().empty()) << c.name;
        tracker.apply(c.second);
        const NetworkRateMap &rates = tracker.latestRates();
        // Comparing sizes as well catches a vanished pid that is still listed, which the loop over
        // expected pids would miss.
        ASSERT_EQ(rates.size(), c.expected.size()) << c.name;
        for (const auto &[pid, rate] : c.expected) {
            ASSERT_TRUE(rates.contains(pid)) << c.name;
            const NetworkRate &got = rates.at(pid);
            EXPECT_DOUBLE_EQ(got.rx_bytes_per_sec, rate.rx_bytes_per_sec) << c.name;
            EXPECT_DOUBLE_EQ(got.tx_bytes_per_sec, rate.tx_bytes_per_sec) << c.name;
            EXPECT_EQ(got.rx_total_bytes, rate.rx_total_bytes) << c.name;
            EXPECT_EQ(got.tx_total_bytes, rate.tx_total_bytes) << c.name;
        }
    }
}

TEST(NetworkRateTrackerTest, ResetMakesTheNextSampleABaseline) {
    NetworkRateTracker tracker;
    tracker.apply({{{0, 0, 7}}, 1000});
    tracker.apply({{{10, 10, 7}}, 2000});
    ASSERT_EQ(tracker.latestRates().size(), 1u);
    tracker.reset();
    EXPECT_TRUE(tracker.latestRates().empty());
    // Every pid of the first sample after a reset is a baseline, new or not: its counters may hold
    // traffic from long before the stream started.
    tracker.apply({{{20, 20, 7}, {5000, 5000, 9}}, 3000});
    EXPECT_TRUE(tracker.latestRates().empty());
    // Unchanged counters must give pid 9 a rate of zero, showing that its 5000 bytes went into the
    // baseline.
    tracker.apply({{{20, 20, 7}, {5000, 5000, 9}}, 4000});
    EXPECT_EQ(tracker.latestRates().at(9).tx_bytes_per_sec, 0.0);
}

}  // namespace
}  // namespace quillmoor::native
