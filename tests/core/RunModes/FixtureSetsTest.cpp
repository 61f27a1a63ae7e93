/*
 * Checks the canned process data that takes the place of live polling, and the mock provider that
 * plays it. Fixture snapshots go into the provider, and the versions returned by successive polls
 * show which snapshot was played. The contents of both fixture sets are then checked directly.
 * Last, metric histories are loaded into a store and compared with the memory figures of the
 * fixture rows, since the two are separate data that must agree.
 */
#include <gtest/gtest.h>

#include "Store/ProcessStore.h"
#include "RunModes/MarketingFixtures.h"
#include "RunModes/MockTelemetryProvider.h"
#include "RunModes/UITestFixtures.h"

namespace quillmoor::core {
namespace {

// A poll without a snapshot adds 999, a version none of the expected lists contains, so the
// caller's comparison fails too instead of an empty optional being read. EXPECT is used because
// ASSERT cannot be used in a function that returns a value.
std::vector<uint64_t> versionsOfPolls(MockTelemetryProvider &provider, int polls) {
    std::vector<uint64_t> out;
    for (int i = 0; i < polls; ++i) {
        const PollOutcome outcome = provider.poll();
        EXPECT_TRUE(outcome.snapshot.has_value());
        EXPECT_FALSE(outcome.error.has_value());
        out.push_back(outcome.snapshot ? outcome.snapshot->version : 999);
    }
    return out;
}

TEST(MockTelemetryProvider, PlaysInOrderThenRepeatsTheLast) {
    MockTelemetryProvider provider(UITestFixtures::snapshots());
    EXPECT_EQ(versionsOfPolls(provider, 5), (std::vector<uint64_t>{1, 2, 3, 3, 3}));

    // With nothing to play, a poll still succeeds: it gives a snapshot of version 0 without
    // processes, not an error.
    MockTelemetryProvider empty({});
    EXPECT_EQ(versionsOfPolls(empty, 2), (std::vector<uint64_t>{0, 0}));
    EXPECT_TRUE(empty.poll().snapshot->processes.empty());

    // A shorter replacement list repeats its own last snapshot; a longer one continues from here.
    MockTelemetryProvider replaced(UITestFixtures::snapshots());
    // Two polls move the position to 2. That lies past the end of a one-item list, so version 1 is
    // repeated; in the three-item list it is the index of version 3.
    versionsOfPolls(replaced, 2);
    replaced.setSnapshots({UITestFixtures::snapshots()[0]});
    EXPECT_EQ(versionsOfPolls(replaced, 2), (std::vector<uint64_t>{1, 1}));
    replaced.setSnapshots(UITestFixtures::snapshots());
    EXPECT_EQ(versionsOfPolls(replaced, 2), (std::vector<uint64_t>{3, 3}));  // the position was kept at 2
}

TEST(UITestFixtures, TheThirdSnapshotSpawnsGammaUnderTheRoot) {
    const auto &snapshots = UITestFixtures::snapshots();
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].processes.size(), 4u);
    // ASSERT stops the test here, before back() and the index below could read a list of the wrong
    // size.
    ASSERT_EQ(snapshots[2].processes.size(), 5u);
    const ProcessSummary &gamma = snapshots[2].processes.back();
    EXPECT_EQ(gamma.identity, (ProcessIdentity{300, 300000}));
    EXPECT_EQ(gamma.name, QStringLiteral("qlm-gamma"));
    ASSERT_EQ(snapshots[2].mutations.size(), 1u);
    EXPECT_EQ(snapshots[2].mutations[0].kind, ProcessMutationKind::spawned);
    // The reorder swaps the CPU ranks of 101 and 200, subtree figures included.
    for (const ProcessSummary &row : snapshots[1].processes) {
        if (row.identity.pid == 101) {
            EXPECT_EQ(row.treeCPUPercent, 95.0);
        } else if (row.identity.pid == 200) {
            EXPECT_EQ(row.treeCPUPercent, 1.0);
        }
    }
}

TEST(MarketingFixtures, IdentitiesGeneratorsAndHistories) {
    // The start time is derived from the pid: 1704061200000 + 1234 = 1704061201234. The loop below
    // holds every row of the first snapshot to the same function.
    EXPECT_EQ(MarketingFixtures::identity(1234).startTimeUnixMs, 1704061201234u);
    const auto &snapshots = MarketingFixtures::snapshots();
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0].processes.size(), 35u);
    for (const ProcessSummary &row : snapshots[0].processes) {
        EXPECT_EQ(row.identity, MarketingFixtures::identity(row.identity.pid)) << row.identity.pid;
    }

    const auto w = MarketingFixtures::wave(14, 8, 28);
    ASSERT_EQ(w.size(), 28u);
    EXPECT_DOUBLE_EQ(w.front(), 14 + 0.35 * 8);
    const auto r = MarketingFixtures::ramp(220, 260, 28);
    ASSERT_EQ(r.size(), 28u);
    // The bounds are given in MiB and the samples come out in bytes: 220 * 1048576 = 230686720.
    EXPECT_DOUBLE_EQ(r.front(), 230686720.0);
    // A history never has fewer than two points, even when none or one is asked for.
    for (int count : {0, 1}) {
        EXPECT_EQ(MarketingFixtures::wave(1, 1, count).size(), 2u);
        EXPECT_EQ(MarketingFixtures::ramp(1, 2, count).size(), 2u);
    }

    ProcessStore store;
    MarketingFixtures::applyMetricHistories(store);
    EXPECT_EQ(store.cpuHistoryByIdentity().size(), 7u);
    EXPECT_TRUE(store.gpuHistoryByIdentity().empty());
    EXPECT_TRUE(store.cpuHistoryByIdentity().count(MarketingFixtures::identity(7890)));

    // A featured process's memory and the end of its history tell the same size (bytes, both).
    for (const ProcessSummary &row : snapshots[1].processes) {
        const auto history = store.rssHistoryByIdentity().find(row.identity);
        // Only rows with a memory history are compared. For those the row must lie strictly
        // between half and twice the last sample, so a last sample of 100 MiB allows a row of 60
        // MiB but not one of 50.
        if (history == store.rssHistoryByIdentity().end()) continue;
        const double last = history->second.back();
        EXPECT_GT(static_cast<double>(row.rssBytes), last * 0.5) << row.identity.pid;
        EXPECT_LT(static_cast<double>(row.rssBytes), last * 2.0) << row.identity.pid;
    }
}

}  // namespace
}  // namespace quillmoor::core
