// After-change reports: one per operation, after it completed, naming every aspect it changed and only when
// something did change.
#include <gtest/gtest.h>

#include <QObject>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::poll;
using testing::row;
using testing::savedSnapshot;
using testing::terminated;
using Change = ProcessStore::Change;
using Changes = ProcessStore::Changes;

// init → shell → child
std::vector<ProcessSummary> sampleRows() { return {row(1, 0, "init"), row(10, 1, "shell"), row(20, 10, "child")}; }

// What the store reported, in order; a report must follow a willChange() of the same operation.
struct Recorder {
    // Both lambdas capture this and are connected without a receiver object, so the connections
    // last as long as the store. A recorder must therefore not be copied or moved, and no
    // operation may run on the store once the recorder is gone.
    explicit Recorder(ProcessStore &store) {
        QObject::connect(&store, &ProcessStore::willChange, [this] { ++announcedSinceReport; });
        QObject::connect(&store, &ProcessStore::changed, [this](Changes what) {
            reports.push_back(what);
            // A report that finds the counter at 0 had no willChange() since the previous report.
            // Because the counter is reset rather than decremented, the sequence willChange,
            // willChange, changed, changed counts one fault: the first report uses up both
            // announcements and the second has none.
            reportsWithoutAnnouncement += announcedSinceReport == 0 ? 1 : 0;
            announcedSinceReport = 0;
        });
    }
    std::vector<Changes> reports;
    // Stays above 0 when an operation announces but never reports; reportsWithoutAnnouncement does
    // not show that case.
    int announcedSinceReport = 0;
    int reportsWithoutAnnouncement = 0;
};

// Runs each table row on a fresh store that already holds poll 1, and compares the complete set of
// flags, so an aspect reported too much fails just like a missing one.
TEST(ProcessStoreChangeTest, EachOperationReportsOnceWithWhatItChanged) {
    struct Case {
        const char *what;
        // Brings the store into the state the operation needs. It runs before the recorder is
        // connected, so its own reports are not counted.
        std::function<void(ProcessStore &)> prepare;
        std::function<void(ProcessStore &)> operation;
        Changes expected;  // empty: no report at all
    };
    const auto nothing = [](ProcessStore &) {};
    const auto noFreeze = [](ProcessStore &s) { s.setFreezeOnSelection(false); };
    // Freezing on selection is on by default, as "select freezes" shows with no preparation. Cases
    // that need a selection in a live tree switch it off first.
    const Case cases[] = {
        {"poll", nothing, [](ProcessStore &s) { s.applySnapshot(poll(2, sampleRows())); },
         Change::rows | Change::displayTree},
        {"poll ending the selection",
         [](ProcessStore &s) {
             // Without this, select(20) would freeze the tree and the poll that ends 20 would meet
             // a frozen tree, which is a different operation from the one meant here.
             s.setFreezeOnSelection(false);
             s.select(id(20));
         },
         [](ProcessStore &s) { s.applySnapshot(poll(2, {row(1, 0, "init"), row(10, 1, "shell")}, {terminated(20)})); },
         Change::rows | Change::displayTree | Change::selection | Change::rowStates},
        {"select freezes", nothing, [](ProcessStore &s) { s.select(id(10)); },
         Change::selection | Change::frozen | Change::displayTree},
        {"select without freezing", noFreeze, [](ProcessStore &s) { s.select(id(10)); }, Change::selection},
        {"same selection", [](ProcessStore &s) { s.setSelectedIdentity(id(10)); },
         [](ProcessStore &s) { s.setSelectedIdentity(id(10)); }, {}},
        {"unfreeze", [](ProcessStore &s) { s.setFrozen(true); }, [](ProcessStore &s) { s.setFrozen(false); },
         Change::frozen | Change::displayTree},
        {"column sort", nothing, [](ProcessStore &s) { s.applyColumnSort(TreeSortMode::name); },
         Change::sort | Change::displayTree},
        {"same sort mode", nothing, [](ProcessStore &s) { s.setSortMode(TreeSortMode::treeCPU); }, {}},
        {"search", nothing, [](ProcessStore &s) { s.setSearchQuery(QStringLiteral("sh")); },
         Change::search | Change::displayTree},
        {"same search", nothing, [](ProcessStore &s) { s.setSearchQuery(QString()); }, {}},
        {"enter focus", nothing, [](ProcessStore &s) { s.enterSubtreeFocus(id(10)); },
         Change::focus | Change::displayTree | Change::expansion},
        {"leave focus", [](ProcessStore &s) { s.enterSubtreeFocus(id(10)); },
         [](ProcessStore &s) { s.clearSubtreeFocus(); }, Change::focus | Change::displayTree | Change::selection},
        {"expand subtree", nothing, [](ProcessStore &s) { s.expandSubtree(id(1)); }, Change::expansion},
        {"toggle pin", nothing, [](ProcessStore &s) { s.togglePin(id(10)); }, Change::pins},
        {"row states", nothing, [](ProcessStore &s) { s.setRowStates({{id(10), RowPresentationState::staleDead}}); },
         Change::rowStates},
        {"browse compared with live", nothing,
         [](ProcessStore &s) { s.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init"), row(30, 1, "gone")}), true); },
         Change::browsing | Change::rowStates | Change::displayTree | Change::networkFigures},
        {"leave browsing",
         [](ProcessStore &s) { s.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init"), row(30, 1, "gone")}), true); },
         [](ProcessStore &s) { s.exitBrowsingSavedSnapshot(); },
         Change::browsing | Change::rowStates | Change::displayTree},
        {"network figures", nothing,
         [](ProcessStore &s) {
             s.applyNetworkMetrics({{id(10), {100, 200, 1000, 2000, true}}}, NetworkThroughputStatus::active);
         },
         Change::networkFigures | Change::displayTree},
        {"gpu availability", nothing, [](ProcessStore &s) { s.setGpuMetricsAvailable(true); }, Change::gpuAvailability},
        {"poll error", nothing, [](ProcessStore &s) { s.recordPollError({QStringLiteral("engine failed"), std::nullopt}); },
         Change::readiness},
        {"same poll error", [](ProcessStore &s) { s.recordPollError({QStringLiteral("engine failed"), std::nullopt}); },
         [](ProcessStore &s) { s.recordPollError({QStringLiteral("engine failed"), std::nullopt}); }, {}},
        {"display ready", nothing, [](ProcessStore &s) { s.markLiveTreeDisplayReady(); }, Change::readiness},
        {"display ready again", [](ProcessStore &s) { s.markLiveTreeDisplayReady(); },
         [](ProcessStore &s) { s.markLiveTreeDisplayReady(); }, {}},
        {"histories replaced", nothing, [](ProcessStore &s) { s.replaceMetricHistories({{id(1), {1, 2}}}, {}, {}); },
         Change::rows},
        {"interaction setters", nothing,
         [](ProcessStore &s) {
             // One case covers three setters: a report from any of them makes the list non-empty
             // and fails it. The last call really changes a value, since freezing on selection
             // starts switched on, and still has to stay silent.
             s.setIsPointerOverTree(true);
             s.setIsReorderHeldForPointer(true);
             s.setFreezeOnSelection(false);
         },
         {}},
        {"consuming what was published", nothing,
         [](ProcessStore &s) {
             // Consuming must be silent because receivers may do it while handling changed(); a
             // report from here would call them again for something they had just taken.
             s.consumeTreeDiff();
             s.consumeReloadAnimation();
             s.consumePendingFocusPopScrollIntoView();
             s.restartTreeDiffAtCurrentSnapshot();
         },
         {}},
        {"readers", nothing,
         [](const ProcessStore &s) {
             // The lambda takes a const store, so the compiler accepts only const members here.
             // The results are dropped on purpose: the case checks only that reading reports
             // nothing.
             s.visibleRootIdentities();
             s.childIdentities(1);
             s.visibleParentIdentity(id(20));
             s.descendantCount(id(1));
             s.treeCPUPercent(id(1));
         },
         {}},
    };
    for (const Case &c : cases) {
        ProcessStore store;
        store.applySnapshot(poll(1, sampleRows()));
        c.prepare(store);
        // Connected after the first poll and the preparation, so the list holds the reports of the
        // operation alone.
        const Recorder recorder(store);
        c.operation(store);
        // An empty flag set converts to false and becomes an empty list, so "no report" and "one
        // report" go through the same size check.
        const std::vector<Changes> expected = c.expected ? std::vector<Changes>{c.expected} : std::vector<Changes>{};
        // Has to be an ASSERT: front() below is undefined on an empty list. A failure ends the
        // whole test, so later cases do not run.
        ASSERT_EQ(recorder.reports.size(), expected.size()) << c.what;
        if (!expected.empty()) {
            EXPECT_EQ(recorder.reports.front().toInt(), expected.front().toInt()) << c.what;
        }
        EXPECT_EQ(recorder.reportsWithoutAnnouncement, 0) << c.what;
    }
}

// No poll is applied, so nothing but the reads through the const reference can have built the
// snapshot. It must exist even for an empty store, with no roots.
TEST(ProcessStoreChangeTest, AConstStoreBuildsItsDisplaySnapshotOnFirstReadWithoutAReport) {
    ProcessStore store;
    const Recorder recorder(store);
    const ProcessStore &view = store;
    EXPECT_TRUE(view.visibleRootIdentities().empty());
    ASSERT_TRUE(view.currentDisplayTreeSnapshot());
    // Still revision 1 after several reads: the first one built the snapshot and the later ones
    // reused it.
    EXPECT_EQ(view.currentDisplayTreeSnapshot()->revision, 1u);
    EXPECT_TRUE(recorder.reports.empty());
    // An empty report list would not reveal a lone willChange(); this shows that the read did not
    // announce anything either.
    EXPECT_EQ(recorder.announcedSinceReport, 0);
}

// The receiver reads the store from inside changed(), so what it sees is the state at the moment
// of the report and not the state after setSearchQuery() has returned.
TEST(ProcessStoreChangeTest, ReportsArriveAfterTheOperationCompleted) {
    ProcessStore store;
    store.applySnapshot(poll(1, sampleRows()));
    std::vector<IdentityList> seen;
    QObject::connect(&store, &ProcessStore::changed, [&](Changes) {
        seen.push_back(store.currentDisplayTreeSnapshot()->visiblePreorder);
    });

    // The query is stored before the display snapshot is rebuilt: a report in between would show the old rows.
    store.setSearchQuery(QStringLiteral("child"));
    ASSERT_EQ(seen.size(), 1u);
    // Only 20 matches "child"; 1 and 10 are listed because they are its ancestors, and the order
    // is parent before child.
    EXPECT_EQ(seen.back(), (IdentityList{id(1), id(10), id(20)}));
    store.setSearchQuery(QStringLiteral("init"));
    ASSERT_EQ(seen.size(), 2u);
    // The match is the root itself, and its descendants do not come along. A report sent one step
    // early would still show the three rows of the previous query here.
    EXPECT_EQ(seen.back(), (IdentityList{id(1)}));
}

// A receiver may call back into the store. The nested togglePin() must give a second report with
// only its own aspect, neither merged into the search report nor lost.
TEST(ProcessStoreChangeTest, AnOperationStartedByAReceiverReportsOnItsOwn) {
    ProcessStore store;
    store.applySnapshot(poll(1, sampleRows()));
    std::vector<Changes> reports;
    QObject::connect(&store, &ProcessStore::changed, [&](Changes what) {
        // Recorded before the nested call, so the search report stays first even when the nested
        // report arrives while this lambda is still running.
        reports.push_back(what);
        // The flag test ends the recursion: the nested report carries pins and not search, so it
        // toggles nothing. Without the test, each report would toggle the pin again and cause
        // another report.
        if (what.testFlag(Change::search)) store.togglePin(id(10));
    });
    store.setSearchQuery(QStringLiteral("sh"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].toInt(), Changes(Change::search | Change::displayTree).toInt());
    EXPECT_EQ(reports[1].toInt(), Changes(Change::pins).toInt());
}

}  // namespace
}  // namespace quillmoor::core
