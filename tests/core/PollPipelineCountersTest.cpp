// The poll pipeline counters: additions, ignored non-positive counts, the last fallback reason, concurrency.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Instrumentation/PollPipelineCounters.h"

using namespace quillmoor::core;

namespace {

// The counters are reached through static calls and their totals outlive a test, so every test
// using this fixture starts from a reset and leaves one behind. Without the reset in SetUp, the
// exact totals expected below would depend on which tests ran earlier in the same process.
class PollPipelineCountersTest : public ::testing::Test {
protected:
    void SetUp() override { PollPipelineCounters::resetForTesting(); }
    void TearDown() override { PollPipelineCounters::resetForTesting(); }
};

// Most calls are repeated or given an amount, so that an addition landing in the wrong counter
// shifts two totals. Three recorded moves leave treePatches at 1, because a move is not itself
// counted as a patch.
TEST_F(PollPipelineCountersTest, EachRecordAddsToItsOwnCounter) {
    PollPipelineCounters::recordMetricRefresh();
    PollPipelineCounters::recordStructuralReload();
    PollPipelineCounters::recordStructuralReload();
    PollPipelineCounters::recordInspectorDetailRefresh();
    PollPipelineCounters::recordTreePatch();
    PollPipelineCounters::recordTreePatchMove();
    PollPipelineCounters::recordTreePatchMove();
    PollPipelineCounters::recordTreePatchMove();
    PollPipelineCounters::recordVisibleMetricRowsRefreshed(17);
    PollPipelineCounters::recordTreePatchInsert(3);
    PollPipelineCounters::recordTreePatchRemove(4);

    // Comparing the whole snapshot also checks the fields not set here: no fallback was recorded,
    // so those must still hold their defaults.
    PollPipelineCounters::Snapshot expected;
    expected.metricRefreshes = 1;
    expected.structuralReloads = 2;
    expected.inspectorDetailRefreshes = 1;
    expected.treePatches = 1;
    expected.treePatchMoves = 3;
    expected.visibleMetricRowsRefreshed = 17;
    expected.treePatchInserts = 3;
    expected.treePatchRemoves = 4;
    EXPECT_EQ(PollPipelineCounters::snapshot(), expected);
}

TEST_F(PollPipelineCountersTest, NonPositiveCountsChangeNothing) {
    // The totals are compared as unsigned 64-bit numbers, where an unchecked -3 would turn into
    // 2^64 - 3. The smallest int64_t is included because it has no positive counterpart, so code
    // that negated it would overflow.
    for (int64_t count : {int64_t{0}, int64_t{-3}, std::numeric_limits<int64_t>::min()}) {
        PollPipelineCounters::recordTreePatchInsert(count);
        PollPipelineCounters::recordTreePatchRemove(count);
        PollPipelineCounters::recordVisibleMetricRowsRefreshed(count);
    }
    EXPECT_EQ(PollPipelineCounters::snapshot(), PollPipelineCounters::Snapshot{});
}

// The count grows with each fallback while the reason is replaced: after frozen and then
// tooManyOperations the count is 2 and only the second name remains.
TEST_F(PollPipelineCountersTest, FallbacksCountAndKeepTheLastReason) {
    PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason::frozen);
    PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason::tooManyOperations);
    const auto snap = PollPipelineCounters::snapshot();
    EXPECT_EQ(snap.treePatchFallbacks, 2u);
    EXPECT_EQ(snap.lastTreePatchFallbackReason, QStringLiteral("tooManyOperations"));

    // The reset has to clear the reason text along with the count, or the snapshot would differ
    // from a default one.
    PollPipelineCounters::resetForTesting();
    EXPECT_EQ(PollPipelineCounters::snapshot(), PollPipelineCounters::Snapshot{});
}

TEST_F(PollPipelineCountersTest, ConcurrentUpdatesAreNotLost) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread mixes reads with its writes, so snapshots are taken while other threads are
        // adding. The lambda needs no capture, since kPerThread is a compile-time constant.
        threads.emplace_back([] {
            for (int i = 0; i < kPerThread; ++i) {
                PollPipelineCounters::recordTreePatch();
                PollPipelineCounters::recordTreePatchInsert(2);
                (void)PollPipelineCounters::snapshot();
            }
        });
    }
    // The totals are final only once every thread has been joined; a snapshot taken earlier could
    // miss additions still to come.
    for (auto &thread : threads) thread.join();
    const auto snap = PollPipelineCounters::snapshot();
    // Four threads of 5000 rounds give 20000 patches and, at 2 per call, 40000 inserts. A single
    // lost update would make a total fall short.
    EXPECT_EQ(snap.treePatches, uint64_t{kThreads} * kPerThread);
    EXPECT_EQ(snap.treePatchInserts, uint64_t{kThreads} * kPerThread * 2);
}

TEST(TreePatchFallbackReasonTest, RawValuesAreTheCaseNamesAndOnlyThoseParse) {
    const std::pair<TreePatchFallbackReason, const char16_t *> cases[] = {
        {TreePatchFallbackReason::noPreviousSnapshot, u"noPreviousSnapshot"},
        {TreePatchFallbackReason::searchChanged, u"searchChanged"},
        {TreePatchFallbackReason::subtreeFocusChanged, u"subtreeFocusChanged"},
        {TreePatchFallbackReason::browsingModeChanged, u"browsingModeChanged"},
        {TreePatchFallbackReason::freezeTransition, u"freezeTransition"},
        {TreePatchFallbackReason::expansionUnknown, u"expansionUnknown"},
        {TreePatchFallbackReason::tooManyOperations, u"tooManyOperations"},
        {TreePatchFallbackReason::conflictingMoves, u"conflictingMoves"},
        {TreePatchFallbackReason::appKitStateMismatch, u"appKitStateMismatch"},
        {TreePatchFallbackReason::frozen, u"frozen"},
        {TreePatchFallbackReason::interactionDeferred, u"interactionDeferred"},
    };
    // Each pair is checked in both directions, so a name that is written but cannot be read back
    // fails here.
    for (const auto &[reason, name] : cases) {
        EXPECT_EQ(rawValue(reason), QString::fromUtf16(name));
        EXPECT_EQ(treePatchFallbackReasonFromRaw(QStringView(name)), reason);
    }
    // Parsing is an exact match: another letter case, an underscore spelling or a trailing newline
    // is refused rather than folded or trimmed.
    for (const char16_t *bad : {u"", u"Frozen", u"too_many_operations", u"frozen\n"}) {
        EXPECT_FALSE(treePatchFallbackReasonFromRaw(QStringView(bad)).has_value());
    }
}

}  // namespace
