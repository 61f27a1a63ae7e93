// Browsing a saved snapshot: the comparison, the browsed rows' marks, and the live marks left untouched.
#include <gtest/gtest.h>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

std::vector<ProcessSummary> liveRows() { return {row(1, 0, "init"), row(10, 1, "a"), row(11, 1, "b")}; }
// Captured earlier: 12 has ended since.
SavedTreeSnapshot captured() { return savedSnapshot({row(1, 0, "init"), row(10, 1, "a"), row(12, 1, "gone")}); }

class ProcessStoreBrowsingTest : public ::testing::Test {
protected:
    ProcessStoreBrowsingTest() {
        store.setFreezeOnSelection(false);
        store.applySnapshot(poll(1, liveRows()));
    }
    ProcessStore store;
};

TEST_F(ProcessStoreBrowsingTest, EnteringComparesAndMarksTheBrowsedRows) {
    store.enterBrowsingSavedSnapshot(captured(), true);
    ASSERT_TRUE(store.browsingComparison());
    EXPECT_EQ(store.browsingComparison()->endedSinceCapture, 1);
    EXPECT_EQ(store.browseComparisonToken(), 1u);
    const RowStateMap expected{{id(1), RowPresentationState::live},
                               {id(10), RowPresentationState::live},
                               {id(12), RowPresentationState::snapshotEnded}};
    EXPECT_EQ(store.browseRowStates(), expected);
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->rowStatesByIdentity, expected);
    EXPECT_TRUE(store.currentDisplayTreeSnapshot()->context.isBrowsingSavedSnapshot);
    EXPECT_TRUE(store.processesByIdentity().contains(id(12)));
    EXPECT_EQ(store.networkThroughputStatus(), NetworkThroughputStatus::disabled);
    EXPECT_FALSE(store.lastUpdateWasMetricOnly());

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
    store.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init"), row(99, 1, "other")}), false);
    EXPECT_FALSE(store.browsingComparison());
    EXPECT_TRUE(store.browseRowStates().empty());
    EXPECT_FALSE(store.processesByIdentity().contains(id(12)));  // the second snapshot replaced the first
    store.refreshBrowsingComparison();
    EXPECT_FALSE(store.browsingComparison());
}

// Browsing must not overwrite the live tree's marks: leaving gives them back unchanged.
TEST_F(ProcessStoreBrowsingTest, LiveMarksSurviveBrowsing) {
    store.setFrozen(true);
    // 10 ends and 20 starts while frozen: the live tree marks them.
    store.applySnapshot(poll(2, {row(1, 0, "init"), row(11, 1, "b"), row(20, 1, "new")}, {terminated(10), spawned(20)}));
    const RowStateMap liveMarks = store.rowStates();
    ASSERT_EQ(liveMarks.at(id(10)), RowPresentationState::staleDead);
    ASSERT_EQ(liveMarks.at(id(20)), RowPresentationState::pendingSpawned);

    // The snapshot holds 10 too; comparing with the (frozen) live rows marks it in the browsed tree only.
    store.enterBrowsingSavedSnapshot(captured(), true);
    store.applySnapshot(poll(3, {row(1, 0, "init"), row(11, 1, "b"), row(20, 1, "new")}, {}));
    EXPECT_EQ(store.rowStates(), liveMarks);
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->rowStatesByIdentity, store.browseRowStates());

    store.exitBrowsingSavedSnapshot();
    EXPECT_EQ(store.rowStates(), liveMarks);
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->rowStatesByIdentity, liveMarks);
}

}  // namespace
