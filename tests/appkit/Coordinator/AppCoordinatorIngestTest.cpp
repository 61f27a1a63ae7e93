// The ingest's one-shot rules: readiness, the first automatic selection, the warm-up, pin pruning, ordering.
#include "CoordinatorTestSupport.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Localization/LocalizedText.h"
#include "Outline/ResumePollingHint.h"

#include <QSignalSpy>

namespace quillmoor::appkit::testing {
namespace {

using Access = AppCoordinatorTestAccess;

class AppCoordinatorIngestTest : public CoordinatorFixture {};

TEST_F(AppCoordinatorIngestTest, TreeBecomesReadyAfterTwoPollsWithTheHelperResolved) {
    const struct {
        bool helperResolved;
        int polls;
        bool ready;
    } cases[] = {{true, 1, false}, {true, 2, true}, {false, 2, false}, {false, 3, false}};
    for (const auto &c : cases) {
        AppCoordinator &coordinator = make();
        if (c.helperResolved) coordinator.polling().markStartupHelperResolved();
        for (int i = 1; i <= c.polls; ++i) Access::deliver(coordinator, snapshot(i, smallTree()));
        EXPECT_EQ(coordinator.processStore().isLiveTreeReady(), c.ready) << c.helperResolved << " " << c.polls;
    }
    // Resolving the helper afterwards makes an already polled tree ready at once.
    AppCoordinator &late = make();
    Access::deliver(late, snapshot(1, smallTree()));
    Access::deliver(late, snapshot(2, smallTree()));
    late.polling().markStartupHelperResolved();
    EXPECT_TRUE(late.processStore().isLiveTreeReady());
}

// Requests from outside wait while the gate is shut; it must open once rows are there, and whenever none can
// come, so that nothing waits for ever.
TEST_F(AppCoordinatorIngestTest, TheLiveTreeGateOpensWithTheFirstRowsOrOnceNoneCanCome) {
    {
        AppCoordinator &c = make();
        EXPECT_FALSE(c.liveTreeGate().isOpen()) << "polling is still to be asked for by the start-up";
        c.polling().markStartupHelperResolved();
        c.polling().start();
        Access::deliver(c, snapshot(1, smallTree()));
        EXPECT_FALSE(c.liveTreeGate().isOpen()) << "one poll shows no tree yet";
        Access::deliver(c, snapshot(2, smallTree()));
        EXPECT_TRUE(c.liveTreeGate().isOpen());
        c.polling().stop();
        c.polling().start();
        EXPECT_TRUE(c.liveTreeGate().isOpen()) << "a tree once shown stays";
    }
    {
        // The user stops polling before the rows come: the tree's page and whoever asks for an export are told.
        AppCoordinator &c = make();
        QSignalSpy stoppedChanged(&c, &ProcessTreeSession::pollingStoppedChanged);
        c.polling().markStartupHelperResolved();
        c.polling().start();
        Access::deliver(c, snapshot(1, smallTree()));
        EXPECT_FALSE(c.isPollingStopped());
        c.polling().stop();
        EXPECT_TRUE(c.liveTreeGate().isOpen());
        EXPECT_TRUE(c.isPollingStopped());
        EXPECT_EQ(c.whyTreeHasNoRows(), ResumePollingHint::sentence("snapshot.export.empty.pollingStopped"));
        c.polling().start();
        EXPECT_FALSE(c.liveTreeGate().isOpen()) << "rows are to come again";
        EXPECT_FALSE(c.isPollingStopped());
        EXPECT_EQ(c.whyTreeHasNoRows(), core::text("snapshot.export.empty.loading"));
        EXPECT_GE(stoppedChanged.size(), 2);
    }
    {
        // The source fails: the tree's own page says why, and requests are carried out as they can be.
        AppCoordinator &c = make();
        c.polling().markStartupHelperResolved();
        c.polling().start();
        Access::deliver(c, core::PollOutcome::failure({QStringLiteral("no /proc"), std::nullopt}));
        EXPECT_TRUE(c.liveTreeGate().isOpen());
        EXPECT_TRUE(c.whyTreeHasNoRows().contains(QStringLiteral("no /proc"))) << c.whyTreeHasNoRows().toStdString();
        Access::deliver(c, snapshot(2, smallTree()));
        EXPECT_FALSE(c.liveTreeGate().isOpen()) << "a poll that worked again: the rows are on their way";
        Access::deliver(c, snapshot(3, smallTree()));
        EXPECT_TRUE(c.liveTreeGate().isOpen());
    }
}

TEST_F(AppCoordinatorIngestTest, AWindowMinimisedBeforeItsFirstRowsPollsUntilTheyComeAndThenRests) {
    AppCoordinator &c = make();
    ASSERT_TRUE(c.preferences().pauseOnBackground);
    c.setPollingPresentationState(core::PollingPresentationState::hiddenOrMiniaturized);
    c.polling().markStartupHelperResolved();
    c.polling().start();
    EXPECT_TRUE(c.polling().isLoopRunning()) << "requests made at the start wait for these rows";
    Access::deliver(c, snapshot(1, smallTree()));
    EXPECT_TRUE(c.polling().isLoopRunning()) << "one poll is not a ready tree";
    Access::deliver(c, snapshot(2, smallTree()));
    EXPECT_TRUE(c.liveTreeGate().isOpen());
    // Ready: the pause takes hold, and shown again the window polls at once.
    EXPECT_TRUE(c.isPollingPaused());
    EXPECT_FALSE(c.polling().isLoopRunning());
    c.setPollingPresentationState(core::PollingPresentationState::active);
    EXPECT_TRUE(c.polling().isLoopRunning());
}

// The selection asks nothing of the keyboard: the tree takes it as it becomes ready, and only where the user
// has not put it elsewhere; a selection that waited for a search to match never moves it.
TEST_F(AppCoordinatorIngestTest, FirstAutomaticSelectionHappensOnceAndLeavesTheKeyboardAlone) {
    preferences->stored.freezeOnSelection = true;
    AppCoordinator &c = makeReady();
    ASSERT_EQ(c.processStore().selectedIdentity(), id(1));
    EXPECT_EQ(c.treeFocusToken(), 0);
    EXPECT_TRUE(c.processStore().isFrozen());  // as any selection does with freeze-on-selection
    const auto &overview = c.inspectorStore().overview().data;
    ASSERT_TRUE(overview);  // the inspector shows the selected row
    EXPECT_EQ(overview->pid, 1);
    EXPECT_EQ(overview->childCount, 1);

    // Never again, even with nothing selected.
    c.selectProcess(std::nullopt);
    Access::deliver(c, snapshot(3, smallTree()));
    EXPECT_FALSE(c.processStore().selectedIdentity());
    EXPECT_EQ(c.treeFocusToken(), 0);
}

TEST_F(AppCoordinatorIngestTest, UserSelectionBeforeReadinessDefersTheAutomaticOneUntilCleared) {
    AppCoordinator &c = make();
    c.polling().markStartupHelperResolved();
    Access::deliver(c, snapshot(1, smallTree()));
    c.selectProcess(id(11));
    Access::deliver(c, snapshot(2, smallTree()));
    EXPECT_EQ(c.processStore().selectedIdentity(), id(11));
    EXPECT_EQ(c.treeFocusToken(), 0);
    // The selection's overview follows the poll, and its details are refreshed from then on.
    ASSERT_TRUE(c.inspectorStore().overview().data);
    EXPECT_EQ(c.inspectorStore().overview().data->pid, 11);
    ASSERT_TRUE(c.inspectorRefreshLoop().refreshState());
    EXPECT_EQ(c.inspectorRefreshLoop().refreshState()->summary.identity, id(11));

    c.selectProcess(std::nullopt);
    Access::deliver(c, snapshot(3, smallTree()));
    EXPECT_EQ(c.processStore().selectedIdentity(), id(1));
    EXPECT_EQ(c.treeFocusToken(), 0);
}

TEST_F(AppCoordinatorIngestTest, ExactlyOneWarmupIsScheduledAndItPollsOnlyWhileTheTreeIsNotReady) {
    AppCoordinator &c = make();
    Access::deliver(c, snapshot(1, {}));  // nothing reported: no warm-up
    EXPECT_TRUE(executor->delayed.empty());
    Access::deliver(c, snapshot(2, smallTree()));
    Access::deliver(c, snapshot(3, smallTree()));  // still not ready: the helper is unresolved
    ASSERT_EQ(executor->delayed.size(), 1u);
    EXPECT_EQ(executor->delayed[0].delay, AppCoordinator::kWarmupDelay);

    // Not polling: the warm-up has no loop to wake.
    executor->delayed[0].task();
    EXPECT_EQ(sleeper->wakes(), 0);

    // Polling and not ready: the loop polls now.
    c.polling().start();
    executor->delayed[0].task();
    EXPECT_EQ(sleeper->wakes(), 1);

    // Ready by then: nothing.
    c.polling().markStartupHelperResolved();
    ASSERT_TRUE(c.processStore().isLiveTreeReady());
    executor->delayed[0].task();
    EXPECT_EQ(sleeper->wakes(), 1);
    c.polling().stop();
}

TEST_F(AppCoordinatorIngestTest, InspectorDetailsRefreshWhilePollingAndOnlyWithThePaneOnScreen) {
    const auto detailRefreshes = [] { return core::PollPipelineCounters::snapshot().inspectorDetailRefreshes; };
    AppCoordinator &c = makeReady();  // the first row is selected
    EXPECT_FALSE(inspectorTimer.fire);  // not polling: no detail query at all

    c.polling().start();
    ASSERT_TRUE(inspectorTimer.fire);
    EXPECT_EQ(inspectorTimer.armedWith.back(), 2000);
    uint64_t before = detailRefreshes();
    inspectorTimer.fire();
    EXPECT_EQ(detailRefreshes(), before + 1);
    ASSERT_TRUE(inspectorTimer.fire);  // re-armed

    // A shorter interval restarts the refresh, never below half a second, and is saved.
    c.setInspectorRefreshIntervalMs(100);
    EXPECT_EQ(inspectorTimer.armedWith.back(), 500);
    EXPECT_EQ(preferences->saves.back().inspectorRefreshIntervalMs, 500);

    // Folded away by the window: ticks refresh nothing; back on screen: one catch-up at once.
    c.setInspectorPaneOnScreen(false);
    before = detailRefreshes();
    inspectorTimer.fire();
    EXPECT_EQ(detailRefreshes(), before);
    c.setInspectorPaneOnScreen(true);
    EXPECT_EQ(detailRefreshes(), before + 1);

    // Hidden by the user, then shown again: the same.
    c.setInspectorVisible(false);
    inspectorTimer.fire();
    EXPECT_EQ(detailRefreshes(), before + 1);
    c.setInspectorVisible(true);
    EXPECT_EQ(detailRefreshes(), before + 2);

    c.polling().stop();
    EXPECT_FALSE(inspectorTimer.fire);
}

TEST_F(AppCoordinatorIngestTest, TheInspectorShowsTheSelectedProcessEndedAtTheFirstPollWithoutIt) {
    using Kind = core::CapabilityState::Kind;
    const struct {
        const char *what;
        std::vector<core::ProcessSummary> after;
        bool paneOnScreen;
    } cases[] = {
        {"ended", {row(1, 0, "init"), row(10, 1, "shell"), row(12, 10, "pager")}, true},
        {"pid taken by a newer process", {row(1, 0, "init"), row(10, 1, "shell"), row(11, 10, "newcomer", 9000)}, true},
        {"ended while the pane was folded away", {row(1, 0, "init"), row(10, 1, "shell")}, false},
    };
    for (const auto &k : cases) {
        AppCoordinator &c = makeReady();
        c.polling().start();
        c.processStore().select(id(11));
        c.reloadInspectorSelection();
        ASSERT_EQ(c.inspectorStore().overview().state.kind(), Kind::available) << k.what;
        ASSERT_EQ(c.inspectorStore().overview().data->processName, QStringLiteral("editor")) << k.what;
        c.setInspectorPaneOnScreen(k.paneOnScreen);

        Access::deliver(c, snapshot(3, k.after));
        EXPECT_EQ(c.processStore().selectedIdentity(), id(11)) << k.what;
        EXPECT_EQ(c.inspectorStore().overview().state.kind(), Kind::terminated) << k.what;
        EXPECT_EQ(c.inspectorStore().files().state.kind(), Kind::terminated) << k.what;
        EXPECT_EQ(c.inspectorStore().network().state.kind(), Kind::terminated) << k.what;
        EXPECT_FALSE(c.inspectorRefreshLoop().refreshState().has_value()) << k.what;

        // Later polls leave it so and ask nobody about the pid.
        const int changes = inspectorChanges;
        Access::deliver(c, snapshot(4, k.after));
        EXPECT_EQ(inspectorChanges, changes) << k.what;
        c.polling().stop();
    }
}

TEST_F(AppCoordinatorIngestTest, PinsSurviveOneOddPollAndGoAfterTwoWithoutTheirProcess) {
    preferences->stored.pinnedProcesses = {{11, 1000}, {12, 1000}};
    AppCoordinator &c = makeReady();
    ASSERT_TRUE(preferences->saves.empty());
    std::vector<core::ProcessSummary> without11 = {row(1, 0), row(10, 1), row(12, 10)};

    const struct {
        const char *step;
        std::vector<core::ProcessSummary> rows;
        core::IdentitySet pinnedAfter;
        std::size_t savesAfter;
    } steps[] = {
        {"empty poll prunes nothing", {}, {id(11), id(12)}, 0},
        {"first poll without 11 keeps it", without11, {id(11), id(12)}, 0},
        {"an empty poll between does not count", {}, {id(11), id(12)}, 0},
        {"second poll without 11 drops it", without11, {id(12)}, 1},
        {"present again keeps 12", smallTree(), {id(12)}, 1},
        {"12 missing once", {row(1, 0)}, {id(12)}, 1},
        {"12 back: its absence resets", smallTree(), {id(12)}, 1},
        {"12 missing once more", {row(1, 0)}, {id(12)}, 1},
    };
    uint64_t version = 10;
    for (const auto &s : steps) {
        Access::deliver(c, snapshot(++version, s.rows));
        EXPECT_EQ(c.processStore().pinnedIdentities(), s.pinnedAfter) << s.step;
        EXPECT_EQ(preferences->saves.size(), s.savesAfter) << s.step;
    }
    ASSERT_EQ(preferences->saves.size(), 1u);
    EXPECT_EQ(preferences->saves.back().pinnedProcesses, (std::vector<core::PinnedProcessRef>{{12, 1000}}));
}

TEST_F(AppCoordinatorIngestTest, AnOlderPollNeverStepsTheTreeBack) {
    AppCoordinator &c = makeReady();
    Access::deliver(c, snapshot(7, {row(1, 0), row(10, 1), row(99, 1, "new")}));
    for (uint64_t stale : {7u, 6u, 2u}) {
        Access::deliver(c, snapshot(stale, {row(1, 0)}));
        EXPECT_TRUE(c.processStore().liveProcessesByIdentity().contains(id(99))) << stale;
    }
    EXPECT_EQ(Access::lastAppliedVersion(c), 7u);
    Access::deliver(c, snapshot(8, {row(1, 0)}));
    EXPECT_FALSE(c.processStore().liveProcessesByIdentity().contains(id(99)));
}

TEST_F(AppCoordinatorIngestTest, FailedPollIsRecordedAndKeepsTheTree) {
    AppCoordinator &c = makeReady();
    Access::deliver(c, core::PollOutcome::failure({QStringLiteral("engine went away"), std::nullopt}));
    EXPECT_EQ(c.processStore().lastPollError(), QStringLiteral("engine went away"));
    EXPECT_EQ(c.processStore().liveProcessesByIdentity().size(), smallTree().size());
}

}  // namespace
}  // namespace quillmoor::appkit::testing
