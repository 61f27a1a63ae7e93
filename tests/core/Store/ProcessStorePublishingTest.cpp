// Publishing display snapshots with their diffs: the pending span, consumption and the two update flags.
#include <gtest/gtest.h>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// Feeds hand-made polls into a ProcessStore and checks what each publication leaves for the
// consumer: the target tree, the tree the pending span began at, the diff, and the metric-only and
// order-only flags. The first argument of a poll becomes the version seen in the diff. Consuming
// hands out the pending span and clears it, so the place of each consume call decides what the
// next one returns. A rebuild caused by a new search makes a newer tree without a new publication,
// which the later tests rely on. The shared starting tree is init with the children a and b.
std::vector<ProcessSummary> tree(double cpuA = 30, double cpuB = 20) {
    return {row(1, 0, "init", 1), row(10, 1, "a", cpuA), row(11, 1, "b", cpuB)};
}

// A first publication still yields a diff, with version 0 standing in for the absent start and a
// fallback reason instead of a starting tree. The second consume returns nothing because the first
// one emptied the pending slot.
TEST(ProcessStorePublishingTest, FirstPublicationHasNoPreviousTree) {
    ProcessStore store;
    store.applySnapshot(poll(5, tree()));
    const auto consumed = store.consumeTreeDiff();
    ASSERT_TRUE(consumed);
    EXPECT_FALSE(consumed->from);
    EXPECT_EQ(consumed->diff.fromVersion, 0u);
    EXPECT_EQ(consumed->diff.toVersion, 5u);
    EXPECT_EQ(consumed->diff.summary.fallbackReason, TreePatchFallbackReason::noPreviousSnapshot);
    EXPECT_EQ(*consumed->to, *store.currentDisplayTreeSnapshot());
    EXPECT_FALSE(store.consumeTreeDiff());
    EXPECT_FALSE(store.hasPendingStructuralTreeDiff());
}

// Polls 2, 3 and 4 go unconsumed, so they merge into one span. Its starting tree stays the one
// last consumed, from poll 1, and its structural flag stays set once poll 3 has added a row.
TEST(ProcessStorePublishingTest, UnconsumedPublicationsKeepTheSpanStart) {
    ProcessStore store;
    store.applySnapshot(poll(1, tree()));
    // Copied by value, since the store's current snapshot is replaced by the polls that follow.
    const DisplayTreeSnapshot first = *store.currentDisplayTreeSnapshot();
    (void)store.consumeTreeDiff();
    store.applySnapshot(poll(2, tree()));
    EXPECT_FALSE(store.hasPendingStructuralTreeDiff());  // metric-only so far
    store.applySnapshot(poll(3, {row(1, 0, "init", 1), row(10, 1, "a", 30), row(11, 1, "b", 20), row(12, 1, "c", 1)},
                             {spawned(12, 1)}));
    EXPECT_TRUE(store.hasPendingStructuralTreeDiff());
    store.applySnapshot(poll(4, {row(1, 0, "init", 1), row(10, 1, "a", 30), row(11, 1, "b", 20), row(12, 1, "c", 1)}));
    EXPECT_TRUE(store.hasPendingStructuralTreeDiff());  // one publication of the span was structural
    const auto consumed = store.consumeTreeDiff();
    ASSERT_TRUE(consumed);
    EXPECT_EQ(consumed->diff.fromVersion, 3u);  // the diff describes the last publication only
    EXPECT_EQ(consumed->diff.toVersion, 4u);
    ASSERT_TRUE(consumed->from);
    // The starting tree and the diff reach back to different points: the tree is that of poll 1,
    // while the diff starts at version 3.
    EXPECT_EQ(*consumed->from, first);
    EXPECT_FALSE(store.hasPendingStructuralTreeDiff());
}

TEST(ProcessStorePublishingTest, SnapshotsShareThePollsRowsAndKeepTheirOwnValues) {
    ProcessStore store;
    store.applySnapshot(poll(1, tree()));
    const DisplayTreeSnapshot first = *store.currentDisplayTreeSnapshot();
    // One map of rows per poll, held by the snapshot as by the store.
    EXPECT_EQ(&first.summariesByIdentity.get(), &store.liveProcessesByIdentity());

    // A frozen poll patches the live rows in place; the snapshot published before keeps the old figures.
    store.setFrozen(true);
    // The mutation names pid 10 alone, whose CPU goes from 30 to 90; b keeps its 20.
    store.applySnapshot(poll(2, tree(90, 20), {metric(10, 90)}));
    EXPECT_EQ(store.liveProcessesByIdentity().at(id(10)).cpuPercent, 90);
    EXPECT_EQ(first.summariesByIdentity->at(id(10)).cpuPercent, 30);
    // The addresses matched before the frozen poll and differ now, so the patch went into a map of
    // the store's own and the 30 held by the snapshot survived.
    EXPECT_NE(&first.summariesByIdentity.get(), &store.liveProcessesByIdentity());
}

TEST(ProcessStorePublishingTest, UpdateFlagsFollowTheDiff) {
    struct Case {
        const char *name;
        ProcessSnapshot second;
        bool metricOnly;
        bool orderOnly;
    };
    // Under the default descending tree CPU sort, a at 30 comes before b at 20. The second case
    // turns this into 10 and 60, so b moves ahead: the same rows in a new order, which is
    // order-only and no longer metric-only. An added row clears both flags, while a bare status
    // change still counts as metric-only.
    const Case cases[] = {
        {"same rows, same order", poll(2, tree()), true, false},
        {"only metrics reorder the rows", poll(2, tree(10, 60), {metric(10, 10), metric(11, 60)}), false, true},
        {"a row appears", poll(2, {row(1, 0, "init", 1), row(10, 1, "a", 30), row(11, 1, "b", 20), row(12, 1, "c", 1)},
                               {spawned(12, 1)}), false, false},
        {"a status change alone", poll(2, tree(), {mutation(ProcessMutationKind::statusChanged, 10)}), true, false},
    };
    for (const Case &c : cases) {
        ProcessStore store;
        // Gives the second poll a tree to be compared with; a first publication has none and would
        // only report its fallback.
        store.applySnapshot(poll(1, tree()));
        store.applySnapshot(c.second);
        EXPECT_EQ(store.lastUpdateWasMetricOnly(), c.metricOnly) << c.name;
        EXPECT_EQ(store.lastUpdateWasOrderOnly(), c.orderOnly) << c.name;
    }
}

TEST(ProcessStorePublishingTest, FrozenPublicationsOnlyRefreshMetrics) {
    ProcessStore store;
    store.setFreezeOnSelection(false);
    store.setFrozen(true);
    store.applySnapshot(poll(7, tree()));
    auto consumed = store.consumeTreeDiff();
    ASSERT_TRUE(consumed);
    EXPECT_EQ(consumed->diff.fromVersion, 0u);  // the span began before any publication

    store.applySnapshot(poll(8, tree(), {metric(10, 31)}));
    EXPECT_FALSE(store.hasPendingStructuralTreeDiff());
    consumed = store.consumeTreeDiff();
    ASSERT_TRUE(consumed);
    // The expected operation lists the whole visible preorder, although poll 8 names a metric
    // change for pid 10 only.
    const std::vector<TreePatchOperation> metricsOnly{
        TreePatch::UpdateVisibleMetrics{store.currentDisplayTreeSnapshot()->visiblePreorder}};
    EXPECT_EQ(consumed->diff.operations, metricsOnly);
    EXPECT_TRUE(consumed->diff.summary.isMetricOnly);
    EXPECT_EQ(consumed->diff.fromVersion, 7u);

    store.applySnapshot(poll(9, {row(1, 0, "init", 1), row(10, 1, "a", 30), row(11, 1, "b", 20), row(12, 1, "c", 1)},
                             {spawned(12, 1)}));
    EXPECT_TRUE(store.hasPendingStructuralTreeDiff());
    consumed = store.consumeTreeDiff();
    ASSERT_TRUE(consumed);
    // The new row makes the publication structural, yet a frozen store still emits a single
    // operation. The metric-only flags are what tell this case from the previous one.
    EXPECT_EQ(consumed->diff.operations.size(), 1u);
    EXPECT_FALSE(consumed->diff.summary.isMetricOnly);
    EXPECT_FALSE(store.lastUpdateWasMetricOnly());
}

TEST(ProcessStorePublishingTest, ConsumedTargetIsTheNewestBuild) {
    ProcessStore store;
    store.applySnapshot(poll(1, tree()));
    // The poll built revision 1 and the search builds revision 2. The pending diff comes from the
    // poll, but its target is read as the latest build.
    store.setSearchQuery(QStringLiteral("a"));
    const auto consumed = store.consumeTreeDiff();
    ASSERT_TRUE(consumed);
    EXPECT_EQ(consumed->to->context.searchQuery, QStringLiteral("a"));
    EXPECT_EQ(consumed->to->revision, 2u);
}

}  // namespace

namespace {

// After the outline reloads onto a tree the store built without publishing (a new search), the next poll's
// diff must start from that tree, or the outline would fall back to a reload once more.
TEST(ProcessStorePublishingTest, RestartAtTheCurrentSnapshotStartsTheNextSpanThere) {
    ProcessStore store;
    store.applySnapshot(poll(1, tree()));
    (void)store.consumeTreeDiff();
    // This publication is left unconsumed on purpose, so the restart below has a pending
    // structural diff to discard.
    store.applySnapshot(poll(2, {row(1, 0, "init", 1), row(10, 1, "a", 30), row(11, 1, "b", 20), row(12, 1, "c", 1)},
                             {spawned(12, 1)}));
    store.setSearchQuery(QStringLiteral("a"));  // rebuilt, not published
    const DisplayTreeSnapshot shown = *store.currentDisplayTreeSnapshot();

    store.restartTreeDiffAtCurrentSnapshot();
    EXPECT_FALSE(store.lastTreeDiff());
    EXPECT_FALSE(store.hasPendingStructuralTreeDiff());

    // Only a's CPU changes, from 30 to 31, so measured from the restarted point the update is
    // metric-only.
    store.applySnapshot(poll(3, {row(1, 0, "init", 1), row(10, 1, "a", 31), row(11, 1, "b", 20), row(12, 1, "c", 1)}));
    const auto consumed = store.consumeTreeDiff();
    ASSERT_TRUE(consumed);
    ASSERT_TRUE(consumed->from);
    EXPECT_EQ(consumed->from->revision, shown.revision);
    EXPECT_FALSE(consumed->diff.requiresFullReload());  // same query on both sides: no context change
    EXPECT_TRUE(store.lastUpdateWasMetricOnly());
}

}  // namespace
