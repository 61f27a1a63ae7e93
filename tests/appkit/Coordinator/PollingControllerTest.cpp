// The polling controller on its own: a process store, scripted telemetry and sleeps, and posted work run by
// hand, so each decision is seen without the coordinator around it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Coordinator/PollingController.h"
#include "CoordinatorTestSupport.h"
#include "Instrumentation/PollingIntervalPolicy.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {
namespace {

using namespace testing;
using core::PollingPresentationState;

class PollingControllerTest : public ::testing::Test {
protected:
    core::ProcessStore store;
    std::shared_ptr<ScriptedTelemetry> telemetry = std::make_shared<ScriptedTelemetry>();
    std::shared_ptr<ScriptedSleeper> sleeper = std::make_shared<ScriptedSleeper>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // As the coordinator does: each newer snapshot reaches the store before the warm-up decision.
    PollingController controller{store,
                                 [this](core::ProcessSnapshot &&s) {
                                     arrived.push_back(s.version);
                                     store.applySnapshot(std::move(s));
                                 },
                                 telemetry, sleeper, executor};
    std::vector<uint64_t> arrived;
};

TEST_F(PollingControllerTest, NeverStepsTheTreeBackAndKeepsAPollErrorOnTheStore) {
    const std::vector<core::PollOutcome> outcomes = {snapshot(5, smallTree()), snapshot(3, smallTree()),
                                                     snapshot(5, smallTree()), snapshot(6, smallTree()),
                                                     core::PollOutcome::failure({QStringLiteral("boom"), std::nullopt}),
                                                     snapshot(4, smallTree())};
    for (const core::PollOutcome &outcome : outcomes) controller.accept(outcome);
    EXPECT_EQ(arrived, (std::vector<uint64_t>{5, 6}));
    EXPECT_EQ(controller.lastAppliedVersion(), 6u);
    EXPECT_EQ(store.lastPollError(), QStringLiteral("boom"));
    EXPECT_EQ(store.snapshotVersion(), 6u);
}

TEST_F(PollingControllerTest, TakesOneWarmUpPollAfterTheFirstRowsOnly) {
    controller.accept(snapshot(1, {}));
    EXPECT_TRUE(executor->delayed.empty()) << "no rows yet: nothing to warm up";
    controller.accept(snapshot(2, smallTree()));
    controller.accept(snapshot(3, smallTree()));
    ASSERT_EQ(executor->delayed.size(), 1u);
    EXPECT_EQ(executor->delayed[0].delay, PollingController::kWarmupDelay);

    // Without a running loop the warm-up has nothing to wake; with one it wakes the loop's sleep.
    executor->delayed[0].task();
    EXPECT_EQ(sleeper->wakes(), 0);
}

TEST_F(PollingControllerTest, ThePausePreferenceRestsTheLoopOnlyWhileTheWindowIsHiddenAndTheTreeIsReady) {
    struct Case {
        bool treeReady;
        bool pauseOnBackground;
        PollingPresentationState state;
        bool paused;
    } cases[] = {
        // A window minimised as the program starts still polls until its first rows.
        {false, true, PollingPresentationState::hiddenOrMiniaturized, false},
        {true, true, PollingPresentationState::hiddenOrMiniaturized, true},
        {true, true, PollingPresentationState::active, false},
        {true, false, PollingPresentationState::hiddenOrMiniaturized, false},
    };
    QSignalSpy requested(&controller, &PollingController::requestedChanged);
    controller.start();
    controller.start();
    EXPECT_EQ(requested.size(), 1) << "a second start is no change of the request";
    for (const Case &c : cases) {
        if (c.treeReady && !store.isLiveTreeReady()) {
            store.applySnapshot(*snapshot(1, smallTree()).snapshot);
            store.applySnapshot(*snapshot(2, smallTree()).snapshot);
            store.tryMarkLiveTreeReady(true);
            ASSERT_TRUE(store.isLiveTreeReady());
        }
        controller.setPreferredCadence(1000, c.pauseOnBackground);
        controller.setPresentationState(c.state);
        controller.reconcileWithPresentation();
        EXPECT_TRUE(controller.isRequested());
        EXPECT_EQ(controller.isPaused(), c.paused) << static_cast<int>(c.state);
        EXPECT_EQ(controller.isLoopRunning(), !c.paused) << static_cast<int>(c.state);
        EXPECT_EQ(controller.cachedEffectiveIntervalMs(),
                  core::PollingIntervalPolicy::effectiveIntervalMs(1000, c.state));
    }
}

TEST_F(PollingControllerTest, TheEndLeavesAPollUnderWayToFinishOnItsOwnAndTakesNothingFromIt) {
    telemetry->setGateOpen(false);
    telemetry->push(snapshot(1, smallTree()));
    controller.start();
    ASSERT_TRUE(telemetry->waitUntilInPoll());
    controller.abandonPollsUnderWay();
    // Returned while the poll is still held: waiting for it would have held the end as long as the poll.
    EXPECT_EQ(telemetry->polls(), 0);
    EXPECT_FALSE(controller.isLoopRunning());
    EXPECT_TRUE(controller.allLoopsFinished());
    telemetry->setGateOpen(true);
    // The abandoned thread ends once its poll returns, letting go of the source it kept for it.
    const long heldByTestAndController = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return telemetry.use_count() == heldByTestAndController; }, 10000));
    EXPECT_EQ(telemetry->polls(), 1);
    EXPECT_EQ(executor->postedCount(), 0u) << "the abandoned poll delivers nothing";
}

TEST_F(PollingControllerTest, StopDropsWhatTheRetiredLoopStillDeliversAndTheNetworkFigures) {
    store.applySnapshot(*snapshot(1, smallTree()).snapshot);
    store.applyNetworkMetrics({{id(10), core::ProcessNetworkMetrics{.receivedBytesPerSecond = 10}}},
                              core::NetworkThroughputStatus::active);
    ASSERT_FALSE(store.networkMetricsByIdentity().empty());
    controller.start();
    ASSERT_TRUE(executor->waitForPosted(1));  // the loop's first poll landed in the hand-off
    controller.stop();
    executor->runPosted();
    EXPECT_TRUE(arrived.empty()) << "a stopped loop's result never reaches the store";
    EXPECT_FALSE(controller.isRequested());
    EXPECT_FALSE(controller.isLoopRunning());
    EXPECT_TRUE(store.networkMetricsByIdentity().empty());
}

}  // namespace
}  // namespace quillmoor::appkit
