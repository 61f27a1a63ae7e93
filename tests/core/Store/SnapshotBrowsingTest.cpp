// The browsed snapshot on its own: taking a saved tree's rows, ordering them, the comparison with the live
// rows and the marks it gives, and leaving.
#include <gtest/gtest.h>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/SnapshotBrowsing.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// Runs SnapshotBrowsing without a store around it. Entering takes the rows of a saved tree, and
// arranging then gives them a flat order and child lists. A comparison takes two steps:
// freshComparison computes a result from the live rows, or nothing if there is no need, and
// takeComparison stores it and marks the browsed rows. The boolean results tell the caller whether
// the marks changed, so a test must follow the sequence of calls to know which answer to expect.
const TreeSortComparator byCPU(TreeSortMode::cpu, TreeSortDirection::descending, nullptr, nullptr);
const TreeSortComparator byName(TreeSortMode::name, TreeSortDirection::ascending, nullptr, nullptr);

// Pid 10 appears twice with the same identity, to check that the first row wins, and c is a child
// of b, which gives the tree a second level.
SavedTreeSnapshot sample() {
    return savedSnapshot({row(1, 0, "init", 1), row(10, 1, "b", 5), row(11, 1, "a", 50), row(12, 10, "c", 20),
                          row(10, 1, "b again", 99)});
}

// An empty result means the row has no mark at all, which differs from being marked live.
std::optional<RowPresentationState> markOf(const SnapshotBrowsing &browsing, const ProcessIdentity &identity) {
    const auto it = browsing.rowStates().find(identity);
    return it == browsing.rowStates().end() ? std::nullopt : std::optional(it->second);
}

TEST(SnapshotBrowsingTest, EnteringTakesTheFirstRowOfEachIdentityInTheSortedOrder) {
    SnapshotBrowsing browsing;
    EXPECT_FALSE(browsing.isActive());
    EXPECT_FALSE(browsing.enter(sample(), true));
    browsing.arrange(byCPU);
    EXPECT_TRUE(browsing.isActive());
    ASSERT_EQ(browsing.rows()->size(), 4u);
    EXPECT_EQ(browsing.rows()->at(id(10)).name, QStringLiteral("b"));
    // CPU figures 50, 20, 5 and 1. Had the second row of pid 10 been taken, its 99 would have put
    // it first.
    EXPECT_EQ(browsing.order(), (IdentityList{id(11), id(12), id(10), id(1)}));
    // Child lists are keyed by the parent's pid, and c is missing here because it belongs under
    // pid 10.
    EXPECT_EQ(browsing.children().at(1), (IdentityList{id(11), id(10)}));

    browsing.resort(byName);
    // By name the order is a, b, c, init, so b and c change places while init's children keep
    // theirs.
    EXPECT_EQ(browsing.order(), (IdentityList{id(11), id(10), id(12), id(1)}));
    EXPECT_EQ(browsing.children().at(1), (IdentityList{id(11), id(10)}));
    EXPECT_EQ(browsing.children().at(10), (IdentityList{id(12)}));
}

TEST(SnapshotBrowsingTest, TheComparisonMarksEndedRowsAndMovesOnOnlyWhenTheLiveRowsDiffer) {
    SnapshotBrowsing browsing;
    EXPECT_FALSE(browsing.freshComparison(mapOf({row(1, 0)})));  // nothing browsed
    browsing.enter(sample(), true);
    EXPECT_TRUE(browsing.comparesWithLive());

    // b and its child c have ended since the capture; a new process started.
    const ProcessMap live = mapOf({row(1, 0, "init"), row(11, 1, "a"), row(40, 1, "new")});
    auto compared = browsing.freshComparison(live);
    ASSERT_TRUE(compared);
    // Only browsed rows can end, so the new pid 40 plays no part in the result.
    EXPECT_EQ(compared->endedIdentities, (std::unordered_set<ProcessIdentity>{id(10), id(12)}));
    // Read before the comparison is taken, since taking it raises the token by one.
    const uint64_t token = browsing.comparisonToken();
    EXPECT_TRUE(browsing.takeComparison(std::move(*compared)));
    EXPECT_EQ(browsing.comparisonToken(), token + 1);
    EXPECT_EQ(markOf(browsing, id(10)), RowPresentationState::snapshotEnded);
    EXPECT_EQ(markOf(browsing, id(12)), RowPresentationState::snapshotEnded);
    EXPECT_EQ(markOf(browsing, id(11)), RowPresentationState::live);
    EXPECT_FALSE(markOf(browsing, id(40)));  // not a browsed row
    // The marks were already set when the comparison was taken, so applying them again changes
    // nothing.
    EXPECT_FALSE(browsing.applyComparisonMarks());
    // The live rows are the ones last compared, so there is no new result to take.
    EXPECT_FALSE(browsing.freshComparison(live));

    // b's pid now belongs to another process: the browsed b stays ended.
    const ProcessMap later = mapOf({row(1, 0, "init"), row(10, 1, "b", 0, 0, 7000), row(11, 1, "a")});
    compared = browsing.freshComparison(later);
    ASSERT_TRUE(compared);
    // The live rows differ, so a new comparison is made, but the same two rows are ended and the
    // marks stay as they were: hence false.
    EXPECT_FALSE(browsing.takeComparison(std::move(*compared)));
    EXPECT_EQ(markOf(browsing, id(10)), RowPresentationState::snapshotEnded);

    // The first call has a comparison to drop; the second finds none, and no marks can be applied
    // without one.
    EXPECT_TRUE(browsing.dropComparison());
    EXPECT_FALSE(browsing.dropComparison());
    EXPECT_FALSE(browsing.applyComparisonMarks());
}

TEST(SnapshotBrowsingTest, AnotherSnapshotDropsTheMarksAndAnUncomparedOneTheComparison) {
    SnapshotBrowsing browsing;
    browsing.enter(sample(), true);
    // Only init is live here, so the other browsed rows are marked as ended.
    browsing.takeComparison(*browsing.freshComparison(mapOf({row(1, 0)})));
    ASSERT_FALSE(browsing.rowStates().empty());

    // True because marks from the earlier snapshot had to be cleared; the first entry in the tests
    // above returned false with none to clear.
    EXPECT_TRUE(browsing.enter(savedSnapshot({row(1, 0, "init"), row(20, 1, "x")}), false));
    EXPECT_TRUE(browsing.rowStates().empty());
    EXPECT_FALSE(browsing.comparison());
    EXPECT_FALSE(browsing.comparesWithLive());
    EXPECT_FALSE(browsing.rows()->contains(id(10)));
    EXPECT_TRUE(browsing.rows()->contains(id(20)));
}

TEST(SnapshotBrowsingTest, LeavingForgetsEverythingBrowsed) {
    SnapshotBrowsing browsing;
    browsing.enter(sample(), false);
    browsing.arrange(byCPU);
    // Sets a mark directly, with no comparison behind it, so leaving must clear the marks
    // themselves and not only a comparison.
    browsing.setRowStates({{id(10), RowPresentationState::staleDead}});
    browsing.leave();
    EXPECT_FALSE(browsing.isActive());
    EXPECT_FALSE(browsing.snapshot());
    EXPECT_TRUE(browsing.rows()->empty());
    EXPECT_TRUE(browsing.children().empty());
    EXPECT_TRUE(browsing.order().empty());
    EXPECT_TRUE(browsing.rowStates().empty());
    // Leaving restores the default of comparing, for the next snapshot entered without saying.
    browsing.enter(sample(), true);
    EXPECT_TRUE(browsing.comparesWithLive());
}

}  // namespace
