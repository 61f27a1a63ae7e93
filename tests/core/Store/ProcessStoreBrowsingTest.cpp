// Browsing a saved snapshot: the comparison, the browsed rows' marks, and the live marks left untouched.
#include <gtest/gtest.h>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// Set against the captured rows, 1 and 10 are in both, 11 is only live and 12 is only captured, so
// a comparison meets each kind of difference.
std::vector<ProcessSummary> liveRows() { return {row(1, 0, "init"), row(10, 1, "a"), row(11, 1, "b")}; }
// Captured earlier: 12 has ended since.
SavedTreeSnapshot captured() { return savedSnapshot({row(1, 0, "init"), row(10, 1, "a"), row(12, 1, "gone")}); }

// Every test starts from these live rows at poll version 1, so the polls in the tests go on from
// version 2. Freezing on selection is off, so a test that needs a frozen tree must ask for it.
class ProcessStoreBrowsingTest : public ::testing::Test {
protected:
    ProcessStoreBrowsingTest() {
        store.setFreezeOnSelection(false);
        store.applySnapshot(poll(1, liveRows()));
    }
    ProcessStore store;
};

TEST_F(ProcessStoreBrowsingTest, EnteringComparesAndMarksTheBrowsedRows) {
    // The second argument asks for the comparison with the live rows.
    store.enterBrowsingSavedSnapshot(captured(), true);
    ASSERT_TRUE(store.browsingComparison());
    // Only 12 is captured but no longer live. Row 11 is live but not in the snapshot, so it
    // neither counts here nor gets a mark below.
    EXPECT_EQ(store.browsingComparison()->endedSinceCapture, 1);
    EXPECT_EQ(store.browseComparisonToken(), 1u);
    const RowStateMap expected{{id(1), RowPresentationState::live},
                               {id(10), RowPresentationState::live},
                               {id(12), RowPresentationState::snapshotEnded}};
    EXPECT_EQ(store.browseRowStates(), expected);
    // The display tree must carry the same marks as the store, since a view that draws from the
    // tree sees only those.
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->rowStatesByIdentity, expected);
    EXPECT_TRUE(store.currentDisplayTreeSnapshot()->context.isBrowsingSavedSnapshot);
    EXPECT_TRUE(store.processesByIdentity().contains(id(12)));
    EXPECT_EQ(store.networkThroughputStatus(), NetworkThroughputStatus::disabled);
    // Entering swaps the whole set of rows, so the update must not pass for one that changed
    // figures alone.
    EXPECT_FALSE(store.lastUpdateWasMetricOnly());

    // Leaving brings back the live rows and drops both the marks and the comparison.
    store.exitBrowsingSavedSnapshot();
    EXPECT_FALSE(store.processesByIdentity().contains(id(12)));
    EXPECT_TRUE(store.browseRowStates().empty());
    EXPECT_FALSE(store.browsingComparison());
}

TEST_F(ProcessStoreBrowsingTest, PollsWhileBrowsingRefreshTheComparison) {
    store.enterBrowsingSavedSnapshot(captured(), true);
    struct Step {
        const char *name;
        std::vector<ProcessSummary> rows;
        // The token counts changes of the comparison. Entering makes it 1, a poll with the same
        // processes leaves it at 1, the start of 13 makes it 2 although the mark of 10 stays, and
        // the end of 10 makes it 3 and turns its mark.
        uint64_t token;
        std::optional<RowPresentationState> markOf10;
    };
    const Step steps[] = {
        {"nothing started or ended", liveRows(), 1, RowPresentationState::live},
        {"a process started", {row(1, 0, "init"), row(10, 1, "a"), row(11, 1, "b"), row(13, 1, "new")}, 2,
         RowPresentationState::live},
        {"a browsed process ended", {row(1, 0, "init"), row(11, 1, "b"), row(13, 1, "new")}, 3,
         RowPresentationState::snapshotEnded},
    };
    // Version 1 went to the poll in the fixture.
    uint64_t version = 2;
    for (const Step &step : steps) {
        store.applySnapshot(poll(version++, step.rows));
        EXPECT_EQ(store.browseComparisonToken(), step.token) << step.name;
        EXPECT_EQ(store.browseRowStates().at(id(10)), step.markOf10) << step.name;
        EXPECT_TRUE(store.processesByIdentity().contains(id(12))) << step.name;  // still the browsed rows
    }
}

TEST_F(ProcessStoreBrowsingTest, WithoutComparisonNothingIsMarked) {
    store.enterBrowsingSavedSnapshot(captured(), true);
    // The second snapshot is entered without leaving the first, so the comparison and marks of the
    // first have to be cleared on entry.
    store.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init"), row(99, 1, "other")}), false);
    EXPECT_FALSE(store.browsingComparison());
    EXPECT_TRUE(store.browseRowStates().empty());
    EXPECT_FALSE(store.processesByIdentity().contains(id(12)));  // the second snapshot replaced the first
    // A refresh renews a comparison that was asked for; it must not start one when the snapshot
    // was entered without.
    store.refreshBrowsingComparison();
    EXPECT_FALSE(store.browsingComparison());
}

// Browsing must not overwrite the live tree's marks: leaving gives them back unchanged.
TEST_F(ProcessStoreBrowsingTest, LiveMarksSurviveBrowsing) {
    // Freezing has to come before the poll: a frozen tree keeps the ended row and marks both
    // changes.
    store.setFrozen(true);
    // 10 ends and 20 starts while frozen: the live tree marks them.
    store.applySnapshot(poll(2, {row(1, 0, "init"), row(11, 1, "b"), row(20, 1, "new")}, {terminated(10), spawned(20)}));
    // This is a copy taken before browsing starts, so it can serve as the baseline for the checks
    // that follow.
    const RowStateMap liveMarks = store.rowStates();
    ASSERT_EQ(liveMarks.at(id(10)), RowPresentationState::staleDead);
    ASSERT_EQ(liveMarks.at(id(20)), RowPresentationState::pendingSpawned);

    // The snapshot holds 10 too; comparing with the (frozen) live rows marks it in the browsed tree only.
    store.enterBrowsingSavedSnapshot(captured(), true);
    // This poll brings the same rows and no events. It gives the comparison a chance to run again
    // while the live tree is frozen, which is when its marks could be overwritten.
    store.applySnapshot(poll(3, {row(1, 0, "init"), row(11, 1, "b"), row(20, 1, "new")}, {}));
    // Two sets of marks exist side by side: rowStates keeps those of the live tree, while the tree
    // on display uses browseRowStates until browsing ends.
    EXPECT_EQ(store.rowStates(), liveMarks);
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->rowStatesByIdentity, store.browseRowStates());

    store.exitBrowsingSavedSnapshot();
    EXPECT_EQ(store.rowStates(), liveMarks);
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->rowStatesByIdentity, liveMarks);
}

// A captured row with the subtree figures its capture recorded, which need not be the sums of today's rows.
ProcessSummary capturedRow(int32_t pid, int32_t ppid, double cpu, double treeCPU, uint64_t rss, uint64_t treeRSS,
                           double treeGPU, int64_t descendants) {
    // The row's own GPU figure is fixed at 0.5, so the subtree GPU totals passed in can be told
    // apart from sums of it.
    return ProcessSummary::make({.identity = {pid, 1000},
                                 .ppid = ppid,
                                 .uid = 501,
                                 .status = ProcessStatus::sleeping,
                                 .cpuPercent = cpu,
                                 .gpuPercent = 0.5,
                                 .rssBytes = rss,
                                 .treeCPUPercent = treeCPU,
                                 .treeGPUPercent = treeGPU,
                                 .treeRSSBytes = treeRSS,
                                 .descendantCount = descendants,
                                 .name = QStringLiteral("captured")});
}

// The browsed tree shows the figures its rows carry, whatever the live rows say, before and after polls;
// leaving gives the live tree its own sums back.
TEST_F(ProcessStoreBrowsingTest, BrowsedRowsShowTheirOwnSubtreeFigures) {
    // The recorded totals of 1 and 10 differ on purpose from what their rows add up to. For pid 1
    // the CPU sum would be 8.2 + 300 + 60 = 368.2 against a recorded 424, and memory 6 MiB against
    // 900 MiB, so a store that added them up again would fail.
    const std::vector<ProcessSummary> browsed = {capturedRow(1, 0, 8.2, 424.0, 1u << 20, 900u << 20, 3.0, 2),
                                                 capturedRow(10, 1, 300.0, 380.0, 2u << 20, 600u << 20, 2.0, 1),
                                                 capturedRow(11, 10, 60.0, 60.0, 3u << 20, 3u << 20, 0.5, 0)};
    // The live tree has the same pids and shape but small figures: CPU adds up to 1 + 2 + 4 = 7
    // under pid 1, and memory to 200 + 400 = 600 under pid 10.
    const std::vector<ProcessSummary> live = {row(1, 0, "init", 1.0, 100), row(10, 1, "a", 2.0, 200),
                                              row(11, 10, "b", 4.0, 400)};
    store.applySnapshot(poll(2, live));
    ASSERT_EQ(store.treeCPUPercent(id(1)), 7.0);

    // Both ways of entering are tried, because comparing with the live rows must not bring their
    // figures into the browsed ones.
    for (const bool compare : {false, true}) {
        store.enterBrowsingSavedSnapshot(savedSnapshot(browsed), compare);
        for (const char *phase : {"entered", "after a live poll"}) {
            for (const ProcessSummary &r : browsed) {
                EXPECT_EQ(store.treeCPUPercent(r.identity), r.treeCPUPercent) << phase << " " << r.identity.pid;
                EXPECT_EQ(store.treeGPUPercent(r.identity), r.treeGPUPercent) << phase << " " << r.identity.pid;
                EXPECT_EQ(store.treeRSSBytes(r.identity), r.treeRSSBytes) << phase << " " << r.identity.pid;
            }
            // The poll closes each pass, so the first pass checks the figures right after entering
            // and the second checks them after a live poll. Versions go on from 2: the round
            // without comparison uses 3 and the one with it uses 4.
            store.applySnapshot(poll(3 + (compare ? 1 : 0), live));
        }
        store.exitBrowsingSavedSnapshot();
        // Back on the live tree the totals are sums again, with nothing left of the recorded 424
        // or 600 MiB.
        EXPECT_EQ(store.treeCPUPercent(id(1)), 7.0) << compare;
        EXPECT_EQ(store.treeRSSBytes(id(10)), 600u) << compare;
    }
}

}  // namespace
