// The store's state: change announcement, setters, column sort, re-sorting, readiness and readers.
#include <gtest/gtest.h>

#include <QObject>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

namespace quillmoor::core {

// Checks the state a ProcessStore keeps between polls: which changes are announced, how sorting,
// search and focus reshape the displayed tree, when the live tree counts as ready, and what the
// readers return for absent data. The access class writes rows, orders and network figures
// straight into the store's parts, so a test can begin from an exact tree without applying a poll.
// The fixture listens to willChange and keeps a running notice count, together with the snapshot
// revision at the moment of the notice. Tests share that count across their steps, so they reset
// it or add up the earlier notices.
class ProcessStoreTestAccess {
public:
    // Places live rows as an unfrozen poll would, in the given display order.
    static void setLive(ProcessStore &store, const std::vector<ProcessSummary> &rows, const IdentityList &order,
                        int64_t polls = 1) {
        // Handing back the version already held lets several polls be counted without inventing
        // new versions; the readiness test depends on that count.
        for (int64_t poll = 0; poll < polls; ++poll) store.live_.beginPoll(store.live_.version());
        store.live_.replaceRows(LiveRows::keyed(rows));
        store.live_.setOrder(order);
        // Subtree totals computed from the previous rows no longer apply once the rows are
        // replaced.
        store.tree_.dropSubtreeMetrics();
        // Comes last because the child lists are derived from the rows and the order set above.
        store.rebuildLiveChildren();
    }
    static void setFrozenOrder(ProcessStore &store, const IdentityList &order) { store.tree_.setFrozenOrder(order); }
    static const IdentityList &liveOrder(const ProcessStore &store) { return store.live_.order(); }
    static void setNetwork(ProcessStore &store, NetworkMetricsMap metrics, TreeNetworkRatesMap rates) {
        store.network_.replace(std::move(metrics), std::move(rates));
    }
};

namespace {

using testing::id;
using testing::row;

// Each test gets a new store with the listener already attached, so notices are counted from the
// first change on.
class ProcessStoreTest : public ::testing::Test {
protected:
    ProcessStoreTest() {
        QObject::connect(&store, &ProcessStore::willChange, [this] {
            ++notices;
            // Zero means no snapshot existed yet. Reading the revision inside the notice shows
            // whether the store announces a change before or after rebuilding.
            revisionAtNotice = store.currentDisplayTreeSnapshot() ? store.currentDisplayTreeSnapshot()->revision : 0;
        });
    }

    // init → {a cpu 5, b cpu 50, c cpu 20}
    void placeSampleTree(int64_t polls = 1) {
        // The order given is by pid, not by CPU: a at 5 stands before b at 50. A later re-sort
        // therefore shows up as a changed order.
        ProcessStoreTestAccess::setLive(store,
                                        {row(1, 0, "init", 0, 10), row(10, 1, "a", 5, 30), row(11, 1, "b", 50, 10),
                                         row(12, 1, "c", 20, 20)},
                                        {id(1), id(10), id(11), id(12)}, polls);
    }

    ProcessStore store;
    int notices = 0;
    uint64_t revisionAtNotice = 0;
};

TEST_F(ProcessStoreTest, StartsWithTheDocumentedDefaults) {
    EXPECT_EQ(store.sortMode(), TreeSortMode::treeCPU);
    EXPECT_EQ(store.sortDirection(), TreeSortDirection::descending);
    EXPECT_TRUE(store.freezeOnSelection());
    EXPECT_EQ(store.networkThroughputStatus(), NetworkThroughputStatus::disabled);
    EXPECT_EQ(store.networkThroughputDiagnostics().samplerMode, QStringLiteral("lumenvale"));
    EXPECT_FALSE(store.networkThroughputDiagnostics().lastSampleDurationMs);
    EXPECT_FALSE(store.isLiveTreeReady());
    EXPECT_FALSE(store.currentDisplayTreeSnapshot());
    // Reading the roots builds a snapshot on demand: there was none one line earlier, and revision
    // 1 exists afterwards even though the store has no rows.
    EXPECT_TRUE(store.visibleRootIdentities().empty());
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->revision, 1u);
}

// The cases run in order on one store, so each "same" case depends on the value stored by the case
// before it. Moving one would change its expected count.
TEST_F(ProcessStoreTest, SettersAnnounceOnlyRealChangesBeforeStoring) {
    struct Case {
        const char *what;
        std::function<void()> change;
        // Notices expected from this change alone, as the counter is reset before each case.
        int notices;
    };
    // The unchanged sort mode is silent because treeCPU is the default. Freeze on selection does
    // change here, from true to false, and still raises no notice: some settings are stored
    // without an announcement.
    const std::vector<Case> cases = {
        {"selection", [&] { store.setSelectedIdentity(id(5)); }, 1},
        {"same selection", [&] { store.setSelectedIdentity(id(5)); }, 0},
        {"pins", [&] { store.setPinnedIdentities({id(5)}); }, 1},
        {"same pins", [&] { store.setPinnedIdentities({id(5)}); }, 0},
        {"expansion", [&] { store.setExpandedIdentities({id(1)}); }, 1},
        {"row states", [&] { store.setRowStates({{id(1), RowPresentationState::staleDead}}); }, 1},
        {"frozen flag", [&] { store.setIsFrozen(true); }, 1},
        {"gpu availability", [&] { store.setGpuMetricsAvailable(true); }, 1},
        {"same sort mode", [&] { store.setSortMode(TreeSortMode::treeCPU); }, 0},
        {"freeze on selection", [&] { store.setFreezeOnSelection(false); }, 0},
        {"pointer over tree", [&] { store.setIsPointerOverTree(true); }, 0},
        {"reorder held", [&] { store.setIsReorderHeldForPointer(true); }, 0},
    };
    for (const auto &c : cases) {
        notices = 0;
        c.change();
        EXPECT_EQ(notices, c.notices) << c.what;
    }
    EXPECT_EQ(store.selectedIdentity(), id(5));
    EXPECT_TRUE(store.isFrozen());
}

TEST_F(ProcessStoreTest, SearchAndFocusRebuildTheDisplaySnapshotOnlyWhenTheyChange) {
    placeSampleTree();
    // Builds a baseline first, so that the revisions below can be counted from a known number.
    store.rebuildDisplaySnapshotReturning();
    const uint64_t before = store.currentDisplayTreeSnapshot()->revision;
    // The query is already empty, so this neither rebuilds nor announces.
    store.setSearchQuery(QString());
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->revision, before);
    EXPECT_EQ(notices, 0);

    store.setSearchQuery(QStringLiteral("b"));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(revisionAtNotice, before);  // announced before the change
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->revision, before + 1);
    // Only b matches, but init stays visible as the parent that leads to it.
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->visiblePreorder, (IdentityList{id(1), id(11)}));

    store.setSearchQuery(QString());
    store.setFocusedIdentity(id(11));
    EXPECT_EQ(store.visibleRootIdentities(), (IdentityList{id(11)}));
    store.setFocusedIdentity(id(11));
    // Three rebuilds since the baseline: the search for b, clearing it, and the first focus.
    // Focusing the same row again adds none.
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->revision, before + 3);
}

TEST_F(ProcessStoreTest, ColumnSortTogglesDirectionOrTakesTheModesDefaultInOneNotice) {
    placeSampleTree();
    store.applyColumnSort(TreeSortMode::name);
    // Mode, direction and reload animation all change, yet listeners hear of it once.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store.sortMode(), TreeSortMode::name);
    EXPECT_EQ(store.sortDirection(), TreeSortDirection::ascending);
    EXPECT_EQ(store.treeReloadAnimation(), TreeReloadAnimation::userSort);
    // The live order is one flat sort over all rows, parents included: a, b, c, init. The child
    // lists take their order from it.
    EXPECT_EQ(ProcessStoreTestAccess::liveOrder(store), (IdentityList{id(10), id(11), id(12), id(1)}));
    EXPECT_EQ(store.childIdentities(1), (IdentityList{id(10), id(11), id(12)}));

    // Two more clicks on the same column flip ascending to descending and back.
    store.applyColumnSort(TreeSortMode::name);
    store.applyColumnSort(TreeSortMode::name);
    EXPECT_EQ(store.sortMode(), TreeSortMode::name);
    EXPECT_EQ(store.sortDirection(), TreeSortDirection::ascending);

    store.applyColumnSort(TreeSortMode::name);  // now descending
    // The descending direction left by the name column is not carried over; a different column
    // starts from its own default.
    store.applyColumnSort(TreeSortMode::pid);
    EXPECT_EQ(store.sortDirection(), TreeSortDirection::ascending);
    store.applyColumnSort(TreeSortMode::cpu);
    EXPECT_EQ(store.sortDirection(), TreeSortDirection::descending);
    // By CPU descending the children are b at 50, c at 20 and a at 5.
    EXPECT_EQ(store.childIdentities(1), (IdentityList{id(11), id(12), id(10)}));
    EXPECT_FALSE(store.lastUpdateWasMetricOnly());
}

TEST_F(ProcessStoreTest, ResortWhileFrozenSortsTheFrozenOrder) {
    placeSampleTree();
    store.setIsFrozen(true);
    ProcessStoreTestAccess::setFrozenOrder(store, {id(12), id(1), id(11), id(10)});
    // Unlike a column click, setting the mode alone keeps the current direction, hence pids 12,
    // 11, 10, 1.
    store.setSortMode(TreeSortMode::pid);  // the direction stays descending
    EXPECT_EQ(store.frozenDisplayOrder(), (IdentityList{id(12), id(11), id(10), id(1)}));
    // The live order itself is untouched by a frozen re-sort.
    EXPECT_EQ(ProcessStoreTestAccess::liveOrder(store), (IdentityList{id(1), id(10), id(11), id(12)}));
}

TEST_F(ProcessStoreTest, FocusedDisplayOrderIsTheSortedSubtree) {
    ProcessStoreTestAccess::setLive(store,
                                    {row(1, 0, "init", 0), row(10, 1, "a", 5), row(20, 10, "x", 1), row(21, 10, "y", 9),
                                     row(11, 1, "b", 50)},
                                    {id(1), id(11), id(10), id(21), id(20)});
    store.setSortMode(TreeSortMode::cpu);
    store.setFocusedIdentity(id(10));
    // The flat order compares each row's own CPU, so y at 9 precedes its parent a at 5, and x at 1
    // ends the list. Rows outside the focused subtree, init and b, are left out.
    EXPECT_EQ(store.displayOrderForSnapshot(), (IdentityList{id(21), id(10), id(20)}));
    // The snapshot walks the same rows as a tree, so the parent a comes first and its children
    // follow in sorted order.
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->visiblePreorder, (IdentityList{id(10), id(21), id(20)}));
}

TEST_F(ProcessStoreTest, LiveTreeBecomesReadyAfterTwoPollsWithRowsAndAResolvedHelper) {
    // The argument says whether the helper is resolved; that alone is not enough while there are
    // no rows or polls.
    store.tryMarkLiveTreeReady(true);
    EXPECT_FALSE(store.isLiveTreeReady());
    placeSampleTree(1);
    store.tryMarkLiveTreeReady(true);
    EXPECT_FALSE(store.isLiveTreeReady());
    // Adds five polls to the one already counted, so the unresolved helper is all that holds
    // readiness back.
    placeSampleTree(5);
    store.tryMarkLiveTreeReady(false);
    EXPECT_FALSE(store.isLiveTreeReady());
    notices = 0;
    store.tryMarkLiveTreeReady(true);
    EXPECT_TRUE(store.isLiveTreeReady());
    EXPECT_EQ(notices, 1);
    store.tryMarkLiveTreeReady(true);
    // Readiness is reached once, so repeating either call raises no further notice.
    store.markLiveTreeDisplayReady();
    EXPECT_EQ(notices, 1);

    ProcessStore other;
    // This route skips the conditions: a store without rows or polls becomes ready at once.
    other.markLiveTreeDisplayReady();
    EXPECT_TRUE(other.isLiveTreeReady());
}

// The poll's row storage comes back emptied, live or frozen, for the source to fill again; the rows stay.
TEST_F(ProcessStoreTest, APollsRowStorageComesBackEmptyAndItsRowsStay) {
    for (const bool frozen : {false, true}) {
        store.setFrozen(frozen);
        // The second pass uses the same store with a higher version, so the frozen poll meets rows
        // that the live pass already placed.
        ProcessSnapshot snapshot = testing::poll(frozen ? 2 : 1, {row(1, 0, "init"), row(10, 1, "a"), row(11, 1, "b")});
        // Taken before the move, after which the snapshot no longer owns the buffer.
        const ProcessSummary *storage = snapshot.processes.data();
        const std::vector<ProcessSummary> back = store.applySnapshot(std::move(snapshot));
        EXPECT_TRUE(back.empty()) << frozen;
        // An equal address shows that the same allocation came back, not merely some empty vector.
        EXPECT_EQ(back.data(), storage) << frozen;
        EXPECT_EQ(store.liveProcessesByIdentity().size(), 3u) << frozen;
        EXPECT_EQ(store.liveProcessesByIdentity().at(id(10)).name, QStringLiteral("a")) << frozen;
    }
}

TEST_F(ProcessStoreTest, PollErrorsAndHistoryReplacementAreOneNoticeEach) {
    store.recordPollError({QStringLiteral("engine failed"), std::nullopt});
    EXPECT_EQ(store.lastPollError(), QStringLiteral("engine failed"));
    // Only the first map, the CPU histories, is filled; the readers of the other two must answer
    // with an empty history for a missing identity.
    store.replaceMetricHistories({{id(1), {1, 2, 3}}}, {}, {});
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(store.cpuHistory(id(1)), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(store.gpuHistory(id(1)).empty());
    EXPECT_TRUE(store.rssHistory(id(9)).empty());
}

TEST_F(ProcessStoreTest, SubtreeReadersFallBackToRowsAndZero) {
    placeSampleTree();
    EXPECT_EQ(store.treeGPUPercent(id(99)), 0.0);
    EXPECT_EQ(store.descendantCount(id(99)), 0);
    EXPECT_EQ(store.descendantCount(id(1)), 3);
    // The total of init covers itself and its descendants: 0 + 5 + 50 + 20 = 75.
    EXPECT_EQ(store.subtreeMetrics().at(id(1)).treeCPU, 75.0);
}

TEST_F(ProcessStoreTest, NetworkFiguresAndCapturedRows) {
    ProcessSummary embedded = row(12, 1, "c");
    // Six distinct numbers make it visible which fields each reader picks.
    embedded.network = ProcessNetworkSnapshot{3, 4, 5, 6, 7, 8, true};
    ProcessStoreTestAccess::setLive(store, {row(1, 0, "init"), row(10, 1, "a"), row(11, 1, "b"), embedded},
                                    {id(1), id(10), id(11), id(12)});
    // Pid 10 gets figures of its own, pid 11 only a subtree rate, pid 12 relies on what its row
    // carries, and init has nothing.
    ProcessStoreTestAccess::setNetwork(store, {{id(10), {100, 200, 1000, 2000, true}}}, {{id(11), {5, 0}}});
    EXPECT_EQ(store.networkMetrics(id(10)), (ProcessNetworkMetrics{100, 200, 1000, 2000, true}));
    // With no entry in the map, the figures come from the row: its first two and last two numbers,
    // skipping the 5 and 6 in between.
    EXPECT_EQ(store.networkMetrics(id(12)), (ProcessNetworkMetrics{3, 4, 7, 8, true}));
    EXPECT_FALSE(store.networkMetrics(id(1)));

    EXPECT_EQ(store.snapshotSummary(row(1, 0, "init")), row(1, 0, "init"));
    // The subtree rate of 5 lands in the third field, while the row's own figures stay zero and
    // the flag stays false.
    EXPECT_EQ(store.snapshotSummary(row(11, 1, "b")).network, (ProcessNetworkSnapshot{0, 0, 5, 0, 0, 0, false}));
    // Without a subtree rate for pid 10, its own 100 and 200 fill the middle pair as well.
    EXPECT_EQ(store.snapshotSummary(row(10, 1, "a")).network, (ProcessNetworkSnapshot{100, 200, 100, 200, 1000, 2000, true}));
    EXPECT_EQ(store.processSummariesForCapture().size(), 4u);

    store.setSortMode(TreeSortMode::netIn);
    // Sorted by each row's own figure: 100 for a, then 3 for c, then b, which has none. Had b's
    // subtree rate of 5 counted, it would have come before c.
    EXPECT_EQ(store.childIdentities(1), (IdentityList{id(10), id(12), id(11)}));
}

}  // namespace
}  // namespace quillmoor::core
