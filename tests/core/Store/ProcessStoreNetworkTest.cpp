// The store's network figures: status transitions, histories, pruning, the network sort and queries.
#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <functional>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::poll;
using testing::row;
using testing::savedSnapshot;

// The rates come first, own and then subtree, followed by the running byte totals. The summary is
// taken by value, so a freshly built row can be wrapped directly.
ProcessSummary withNetwork(ProcessSummary summary, double rx, double tx, double treeRx, double treeTx,
                           uint64_t totalRx = 0, uint64_t totalTx = 0) {
    summary.network = ProcessNetworkSnapshot{rx, tx, treeRx, treeTx, totalRx, totalTx, false};
    return summary;
}

// init(1) → a(10), b(11), c(12)
std::vector<ProcessSummary> plainRows() {
    // None of these rows has network figures. The CPU values 5, 50 and 20 put the children in the
    // order 11, 12, 10 under a CPU sort.
    return {row(1, 0, "init", 1), row(10, 1, "a", 5), row(11, 1, "b", 50), row(12, 1, "c", 20)};
}

// Init has no traffic of its own; its subtree rates are the children's sums, 100 + 300 + 200 = 600
// received and 10 + 30 + 20 = 60 sent. The scale applies to the rates and not to the byte totals,
// so networkRows(0) still yields rows that carry figures.
std::vector<ProcessSummary> networkRows(double scale = 1) {
    return {withNetwork(row(1, 0, "init", 1), 0, 0, 600 * scale, 60 * scale),
            withNetwork(row(10, 1, "a", 5), 100 * scale, 10 * scale, 100 * scale, 10 * scale, 1000, 100),
            withNetwork(row(11, 1, "b", 50), 300 * scale, 30 * scale, 300 * scale, 30 * scale, 3000, 300),
            withNetwork(row(12, 1, "c", 20), 200 * scale, 20 * scale, 200 * scale, 20 * scale, 2000, 200)};
}

// An empty status stands for a source that reports no sampler state, which is different from one
// that reports disabled.
ProcessSnapshot sampledPoll(uint64_t version, std::vector<ProcessSummary> rows,
                            std::optional<NetworkThroughputStatus> status) {
    ProcessSnapshot snapshot = poll(version, std::move(rows));
    snapshot.networkStatus = status;
    return snapshot;
}

// Every test gets a new store whose willChange is counted from the start. A test that cares about
// the count notes it first and compares the difference.
class ProcessStoreNetworkTest : public ::testing::Test {
protected:
    ProcessStoreNetworkTest() {
        QObject::connect(&store, &ProcessStore::willChange, [this] { ++notices; });
    }

    ProcessStore store;
    int notices = 0;
};

// The steps run in order on one store, and each expectation builds on what the steps before it
// left behind. Moving or removing a step changes the numbers of those after it.
TEST_F(ProcessStoreNetworkTest, StatusFollowsPollsSampledMapsAndClearing) {
    using S = NetworkThroughputStatus;
    struct Step {
        const char *what;
        std::function<void()> act;
        S status;
        // Whether the metrics version differs after the step; by how much it moved is not checked.
        bool versionMoves;
        size_t storedRows;    // entries of the own-figures map
        size_t historyLength;  // samples in a's receive history
        // The count of the last poll with usable figures. It stays at 4 through failed samples,
        // plain polls and sampled maps, and only clearing sets it back to 0.
        int64_t parsedRows;
    };
    // The polling steps increment this through their reference capture, so steps that do not poll
    // use up no version.
    uint64_t version = 0;
    const std::vector<Step> steps = {
        {"rows without figures leave it disabled", [&] { store.applySnapshot(poll(++version, plainRows())); },
         S::disabled, false, 0, 0, 0},
        {"rows with figures make it active", [&] { store.applySnapshot(poll(++version, networkRows())); },
         S::active, true, 4, 1, 4},
        {"the sampler says its tool is missing: no figures that read as silence",
         [&] { store.applySnapshot(sampledPoll(++version, networkRows(0), S::unavailableMissingNettop)); },
         S::unavailableMissingNettop, true, 0, 1, 4},
        {"still failing, nothing left to drop",
         [&] { store.applySnapshot(sampledPoll(++version, networkRows(0), S::unavailableParseFailed)); },
         S::unavailableParseFailed, false, 0, 1, 4},
        {"the sampler recovers", [&] { store.applySnapshot(sampledPoll(++version, networkRows(), S::active)); },
         S::active, true, 4, 2, 4},
        {"rows without figures keep the status; nothing to prune",
         [&] { store.applySnapshot(poll(++version, plainRows())); }, S::active, false, 4, 2, 4},
        {"a process ends: its figures are pruned",
         [&] {
             auto rows = plainRows();
             // The last row is pid 12, so the stored figures go from four entries to three while
             // a's history is left alone.
             rows.pop_back();
             store.applySnapshot(poll(++version, rows, {testing::terminated(12)}));
         },
         S::active, true, 3, 2, 4},
        {"a sampled map with another status records no history",
         [&] { store.applyNetworkMetrics({{id(10), {1, 1, 1, 1, false}}}, S::throttled); }, S::throttled, true, 1,
         2, 4},
        {"a sampled map while active records one",
         [&] { store.applyNetworkMetrics({{id(10), {1, 1, 1, 1, false}}}, S::active); }, S::active, true, 1, 3, 4},
        {"clearing", [&] { store.clearNetworkMetrics(); }, S::disabled, true, 0, 0, 0},
        {"clearing again still moves the version", [&] { store.clearNetworkMetrics(); }, S::disabled, true, 0, 0, 0},
    };
    for (const Step &step : steps) {
        // The version is read just before the step, so a move is credited to this step and not to
        // an earlier one.
        const uint64_t before = store.networkMetricsVersion();
        step.act();
        EXPECT_EQ(store.networkThroughputStatus(), step.status) << step.what;
        EXPECT_EQ(store.networkMetricsVersion() != before, step.versionMoves) << step.what;
        EXPECT_EQ(store.networkMetricsByIdentity().size(), step.storedRows) << step.what;
        // Only active samples add to the history: it stays at 1 through both failures, reaches 2
        // on recovery, ignores the throttled map and reaches 3 with the active one.
        EXPECT_EQ(store.netReceiveHistory(id(10)).size(), step.historyLength) << step.what;
        EXPECT_EQ(store.networkThroughputDiagnostics().parsedRowCount, step.parsedRows) << step.what;
    }
}

TEST_F(ProcessStoreNetworkTest, SampledMapsKeepToLiveProcessesAndSumSubtrees) {
    store.applySnapshot(poll(1, plainRows()));
    // An entry holds the receive and send rates, then the received and sent byte totals. Of the
    // four entries, two name identities that are not live and must be dropped.
    store.applyNetworkMetrics({{id(11), {300, 30, 3, 4, false}},
                               {id(12), {200, 20, 5, 6, false}},
                               {id(99), {9, 9, 9, 9, false}},         // not live
                               {id(10, 555), {7, 7, 7, 7, false}}},  // a reused pid's old identity
                              NetworkThroughputStatus::active);
    EXPECT_EQ(store.networkMetricsByIdentity().size(), 2u);
    EXPECT_FALSE(store.networkMetrics(id(99)));
    // 300 from b and 200 from c.
    EXPECT_DOUBLE_EQ(store.treeNetInRate(id(1)), 500.0);  // init has no own figures: only its children's
    EXPECT_DOUBLE_EQ(store.treeNetOutRate(id(1)), 50.0);
    // Process a is live but has no figures. The 7 sent for its pid belongs to start time 555 and
    // must not be counted here.
    EXPECT_DOUBLE_EQ(store.treeNetInRate(id(10)), 0.0);
    // An identity the store does not know gives 0 and not an error.
    EXPECT_DOUBLE_EQ(store.treeNetInRate(id(42)), 0.0);
    // The history records the subtree rate, so init gets a sample although the map has no entry
    // for it.
    EXPECT_EQ(store.netReceiveHistory(id(1)), (std::vector<double>{500.0}));
}

TEST_F(ProcessStoreNetworkTest, HistoriesKeepTheLastSixtySamples) {
    store.applySnapshot(poll(1, plainRows()));
    // A single poll makes the process live; after that the samples come from the maps alone. The
    // values 1 to 61 are one too many, so 1 is dropped and 2 to 61 remain.
    for (int i = 1; i <= 61; ++i) {
        store.applyNetworkMetrics({{id(10), {static_cast<double>(i), 0, 0, 0, false}}}, NetworkThroughputStatus::active);
    }
    const std::vector<double> history = store.netReceiveHistory(id(10));
    ASSERT_EQ(history.size(), 60u);
    EXPECT_EQ(history.front(), 2.0);
    EXPECT_EQ(history.back(), 61.0);
}

TEST_F(ProcessStoreNetworkTest, ANetworkSortReordersOnlyWhenTheOrderChanges) {
    struct Case {
        const char *what;
        TreeSortMode mode;
        bool frozen;
        bool publishes;
        std::vector<int32_t> children;  // of init, after the map
    };
    // The receive rates order the children 11, 12, 10 and the send rates 10, 12, 11. The two
    // orders differ, so sorting by the wrong direction is noticed.
    const NetworkMetricsMap map = {{id(10), {100, 30, 0, 0, false}},
                                   {id(11), {300, 10, 0, 0, false}},
                                   {id(12), {200, 20, 0, 0, false}}};
    const std::vector<Case> cases = {
        {"subtree receive", TreeSortMode::treeNetIn, false, true, {11, 12, 10}},
        {"own send", TreeSortMode::netOut, false, true, {10, 12, 11}},
        {"cpu never publishes", TreeSortMode::cpu, false, false, {11, 12, 10}},
        {"frozen never publishes", TreeSortMode::treeNetIn, true, false, {}},
    };
    for (const Case &c : cases) {
        ProcessStore caseStore;
        caseStore.applySnapshot(poll(1, plainRows()));
        // The default sort by subtree CPU would already give 11, 12, 10, the very order the
        // subtree receive case expects, and the map might then change nothing. Going through the
        // pid sort first takes that order away.
        caseStore.setSortMode(TreeSortMode::pid);
        caseStore.setSortMode(c.mode);
        // The freeze comes after the sort mode is chosen, so the mode is in effect and only the
        // freeze can hold the order.
        if (c.frozen) caseStore.setFrozen(true);
        const std::vector<ProcessIdentity> childrenBefore = caseStore.liveChildrenByParent().at(1);
        (void)caseStore.consumeTreeDiff();
        // Read after the sort changes, so a different revision later can only come from the map.
        const uint64_t revision = caseStore.currentDisplayTreeSnapshot()->revision;

        caseStore.applyNetworkMetrics(map, NetworkThroughputStatus::active);
        EXPECT_EQ(caseStore.currentDisplayTreeSnapshot()->revision != revision, c.publishes) << c.what;
        std::vector<int32_t> children;
        for (const ProcessIdentity &child : caseStore.liveChildrenByParent().at(1)) children.push_back(child.pid);
        // A frozen store must keep the order it had, whatever that was, so it is compared with the
        // children noted before and the case's own list stays empty.
        if (c.frozen) {
            EXPECT_EQ(caseStore.liveChildrenByParent().at(1), childrenBefore) << c.what;
        } else {
            EXPECT_EQ(children, c.children) << c.what;
        }
        if (c.publishes) {
            EXPECT_TRUE(caseStore.lastTreeDiff().has_value()) << c.what;
            // The same figures again leave the order alone: metric-only, nothing published.
            const uint64_t published = caseStore.currentDisplayTreeSnapshot()->revision;
            // The figures are unchanged, so the sort gives the same order. A new revision here
            // would make the outline do work on every sample.
            caseStore.applyNetworkMetrics(map, NetworkThroughputStatus::active);
            EXPECT_EQ(caseStore.currentDisplayTreeSnapshot()->revision, published) << c.what;
            EXPECT_TRUE(caseStore.lastUpdateWasMetricOnly()) << c.what;
            EXPECT_FALSE(caseStore.lastUpdateWasOrderOnly()) << c.what;
        } else {
            // Even where nothing is published the figures did change, and the update must be
            // marked as such.
            EXPECT_TRUE(caseStore.lastUpdateWasMetricOnly()) << c.what;
        }
    }
}

TEST_F(ProcessStoreNetworkTest, BrowsingShowsTheSnapshotsOwnFiguresAndIgnoresSamples) {
    store.applySnapshot(poll(1, networkRows()));
    // The capture is taken while the figures are live, so they travel inside the saved rows.
    const std::vector<ProcessSummary> captured = store.processSummariesForCapture();
    store.enterBrowsingSavedSnapshot(savedSnapshot(captured), false);
    EXPECT_EQ(store.networkThroughputStatus(), NetworkThroughputStatus::disabled);  // entering clears
    EXPECT_TRUE(store.hasPersistedNetworkMetrics());
    // A saved row holds one reading, so its history is that single value.
    EXPECT_EQ(store.netReceiveHistory(id(11)), (std::vector<double>{300.0}));
    EXPECT_DOUBLE_EQ(store.treeNetInRate(id(1)), 600.0);
    ASSERT_TRUE(store.networkMetrics(id(11)));
    EXPECT_EQ(store.networkMetrics(id(11))->totalReceivedBytes, 3000u);

    // Both counters are noted after entering, because entering clears the live figures and may
    // announce itself.
    const int noticesBefore = notices;
    const uint64_t versionBefore = store.networkMetricsVersion();
    // While browsing, a sampled map is dropped without a notice and without moving the version.
    store.applyNetworkMetrics({{id(10), {1, 1, 1, 1, false}}}, NetworkThroughputStatus::active);
    // The doubled rates and the failed status must both be ignored; only the live rows are
    // updated, which accounts for the one extra notice.
    store.applySnapshot(sampledPoll(2, networkRows(2), NetworkThroughputStatus::unavailableCommandFailed));
    EXPECT_EQ(store.networkThroughputStatus(), NetworkThroughputStatus::disabled);
    EXPECT_EQ(store.networkMetricsVersion(), versionBefore);
    EXPECT_EQ(notices, noticesBefore + 1);  // the poll's own announcement only
}

TEST_F(ProcessStoreNetworkTest, CapturedRowsEmbedTheStoredFigures) {
    store.applySnapshot(poll(1, plainRows()));
    store.applyNetworkMetrics({{id(11), {300, 30, 3000, 300, true}}}, NetworkThroughputStatus::active);
    // Keyed by pid, so the checks do not depend on the order in which the capture lists its rows.
    std::unordered_map<int32_t, ProcessSummary> byPid;
    for (const ProcessSummary &summary : store.processSummariesForCapture()) byPid.insert_or_assign(summary.identity.pid, summary);
    // Process b has no children, so its subtree rates equal its own 300 and 30.
    EXPECT_EQ(byPid.at(11).network, (ProcessNetworkSnapshot{300, 30, 300, 30, 3000, 300, true}));
    // No own figures, but a subtree rate: own rates and totals 0.
    EXPECT_EQ(byPid.at(1).network, (ProcessNetworkSnapshot{0, 0, 300, 30, 0, 0, false}));
    EXPECT_FALSE(byPid.at(10).network);  // nothing at all: unchanged
}

// The engine's rows carry network fields whether or not its sampler runs: a capture keeps them only as
// measurements, so a snapshot taken with network figures off shows none instead of "0 kB/s" everywhere.
TEST_F(ProcessStoreNetworkTest, ACaptureKeepsOnlyMeasuredFigures) {
    const struct Case {
        std::optional<NetworkThroughputStatus> sampler;
        bool kept;
    } cases[] = {
        {NetworkThroughputStatus::disabled, false},
        {NetworkThroughputStatus::unavailableMissingNettop, false},
        {NetworkThroughputStatus::active, true},
        {std::nullopt, true},  // a source that reports no state: rows with figures are measurements
    };
    for (const Case &c : cases) {
        ProcessStore capturing;
        // All rates are 0 but the fields are filled in. The rows look the same in every case, and
        // only the sampler's status can tell a measured silence from no measurement.
        std::vector<ProcessSummary> rows = networkRows(0);
        capturing.applySnapshot(sampledPoll(1, rows, c.sampler));
        const std::vector<ProcessSummary> captured = capturing.processSummariesForCapture();
        // One row with figures is enough to count as kept, so the false cases require that every
        // row came out without them.
        const bool anyFigures = std::any_of(captured.begin(), captured.end(),
                                            [](const ProcessSummary &s) { return s.network.has_value(); });
        // The status is printed as its number, or as -1 when the source reported none.
        EXPECT_EQ(anyFigures, c.kept) << (c.sampler ? static_cast<int>(*c.sampler) : -1);

        ProcessStore browsing;
        // A second store opens the capture, which shows that the decision survives in the rows
        // themselves and not just in the store that made them.
        browsing.enterBrowsingSavedSnapshot(savedSnapshot(captured), false);
        EXPECT_EQ(browsing.hasPersistedNetworkMetrics(), c.kept);
    }
}

TEST_F(ProcessStoreNetworkTest, TreeFiguresFallBackToTheRow) {
    // Init's subtree adds up to 4 + 6 = 10 CPU and 100 + 50 = 150 bytes.
    store.applySnapshot(poll(1, {row(1, 0, "init", 4, 100), row(10, 1, "a", 6, 50)}));
    EXPECT_DOUBLE_EQ(store.treeCPUPercent(id(1)), 10.0);
    EXPECT_EQ(store.treeRSSBytes(id(1)), 150u);
    // An identity without a row gives 0 for both figures.
    EXPECT_DOUBLE_EQ(store.treeCPUPercent(id(77)), 0.0);
    EXPECT_EQ(store.treeRSSBytes(id(77)), 0u);
}

}  // namespace
}  // namespace quillmoor::core
