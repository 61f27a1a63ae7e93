// The poll pipeline counters: additions, ignored non-positive counts, the last fallback reason, concurrency.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Instrumentation/PollPipelineCounters.h"

using namespace quillmoor::core;

namespace {

// The counters are static and shared by the whole process, so each test starts from zero and
// leaves zero behind; the exact totals below depend on it.
class PollPipelineCountersTest : public ::testing::Test {
protected:
    void SetUp() override { PollPipelineCounters::resetForTesting(); }
    void TearDown() override { PollPipelineCounters::resetForTesting(); }
};

TEST_F(PollPipelineCountersTest, EachRecordAddsToItsOwnCounter) {
    PollPipelineCounters::recordMetricRefresh();
    PollPipelineCounters::recordStructuralReload();
    PollPipelineCounters::recordStructuralReload();
    PollPipelineCounters::recordInspectorDetailRefresh();
    PollPipelineCounters::recordTreePatch();
    PollPipelineCounters::recordTreePatchMove();
    PollPipelineCounters::recordTreePatchMove();
    PollPipelineCounters::recordTreePatchMove();
    // These three calls add the number they are given, while the calls above add one each.
    PollPipelineCounters::recordVisibleMetricRowsRefreshed(17);
    PollPipelineCounters::recordTreePatchInsert(3);
    PollPipelineCounters::recordTreePatchRemove(4);

    // Comparing whole snapshots also catches a record that lands in a second counter: the fields
    // not set here must still hold their defaults.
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
    // A negative count added to an unsigned total would wrap round to a huge number. The minimum
    // is included because it has no positive counterpart in int64_t, so code that negated it would
    // overflow.
    for (int64_t count : {int64_t{0}, int64_t{-3}, std::numeric_limits<int64_t>::min()}) {
        PollPipelineCounters::recordTreePatchInsert(count);
        PollPipelineCounters::recordTreePatchRemove(count);
        PollPipelineCounters::recordVisibleMetricRowsRefreshed(count);
    }
    EXPECT_EQ(PollPipelineCounters::snapshot(), PollPipelineCounters::Snapshot{});
}

TEST_F(PollPipelineCountersTest, FallbacksCountAndKeepTheLastReason) {
    PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason::frozen);
    PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason::tooManyOperations);
    const auto snap = PollPipelineCounters::snapshot();
    EXPECT_EQ(snap.treePatchFallbacks, 2u);
    // Both fallbacks are counted, but only the later reason is kept: tooManyOperations has
    // replaced frozen.
    EXPECT_EQ(snap.lastTreePatchFallbackReason, QStringLiteral("tooManyOperations"));

    // Called with a count and a reason already recorded, so that the reset has something to clear.
    PollPipelineCounters::resetForTesting();
    EXPECT_EQ(PollPipelineCounters::snapshot(), PollPipelineCounters::Snapshot{});
}

TEST_F(PollPipelineCountersTest, ConcurrentUpdatesAreNotLost) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            // The snapshots in this loop make reads run alongside the other threads' writes. Their
            // values are not checked, since the totals are still moving.
            for (int i = 0; i < kPerThread; ++i) {
                PollPipelineCounters::recordTreePatch();
                PollPipelineCounters::recordTreePatchInsert(2);
                (void)PollPipelineCounters::snapshot();
            }
        });
    }
    for (auto &thread : threads) thread.join();
    const auto snap = PollPipelineCounters::snapshot();
    // Four threads of 5000 rounds give 20000 patches and, at two inserts a round, 40000 inserts.
    // An add that was not atomic could come out lower.
    EXPECT_EQ(snap.treePatches, uint64_t{kThreads} * kPerThread);
    EXPECT_EQ(snap.treePatchInserts, uint64_t{kThreads} * kPerThread * 2);
}

TEST(TreePatchFallbackReasonTest, EveryReasonReadsBackFromItsOwnTextAndOnlyExactTextsParse) {
    std::set<std::string> names;
    // The loop needs the enumerators to run from 0 without gaps and interactionDeferred to be the
    // last. A reason added after it is not covered until this bound moves.
    for (int i = 0; i <= static_cast<int>(TreePatchFallbackReason::interactionDeferred); ++i) {
        const auto reason = static_cast<TreePatchFallbackReason>(i);
        const std::string name = rawValue(reason);
        EXPECT_FALSE(name.empty()) << i;
        // insert reports false for a text already in the set, so two reasons sharing one text fail
        // here.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(treePatchFallbackReasonFromRaw(name), reason) << name;
    }
    // The text is the case's own name, as diagnostics show it.
    EXPECT_STREQ(rawValue(TreePatchFallbackReason::appKitStateMismatch), "appKitStateMismatch");
    for (const char *bad : {"", "Frozen", "too_many_operations", "frozen\n"}) {
        EXPECT_FALSE(treePatchFallbackReasonFromRaw(bad).has_value());
    }
}

}  // namespace
