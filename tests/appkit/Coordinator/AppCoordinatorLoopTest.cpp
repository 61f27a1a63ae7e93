// The polling thread through scripted seams: cadence per pass, stop and restart, pausing in the background,
// and the catch-up poll; then the real engine client end to end.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <thread>

#include "Bridge/NativeCoreClient.h"
#include "CoordinatorTestSupport.h"
#include "icons/IconCache.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::appkit::testing {
namespace {

using Access = AppCoordinatorTestAccess;
using core::PollingPresentationState;

class AppCoordinatorLoopTest : public CoordinatorFixture {
protected:
    // Waits for the loop's next result and applies it.
    void landNextPoll(std::size_t alreadyPosted = 0) {
        ASSERT_TRUE(executor->waitForPosted(alreadyPosted + 1));
        executor->runPosted();
    }
};

TEST_F(AppCoordinatorLoopTest, EachSleepUsesTheCadenceOfItsMoment) {
    preferences->stored.pauseOnBackground = false;
    AppCoordinator &c = make();
    telemetry->push(snapshot(1, smallTree()));
    c.polling().start();
    landNextPoll();
    ASSERT_TRUE(sleeper->waitForSleeps(1));
    c.setPollingPresentationState(PollingPresentationState::backgroundVisible);
    sleeper->release();
    landNextPoll();
    ASSERT_TRUE(sleeper->waitForSleeps(2));
    EXPECT_EQ(sleeper->intervals(), (std::vector<int64_t>{1000, 2000}));
    // Each poll taken in hands its emptied row storage back to the source.
    const auto recycled = telemetry->recycled();
    ASSERT_EQ(recycled.size(), 2u);
    EXPECT_EQ(recycled[0].first, 0u);
    EXPECT_GE(recycled[0].second, smallTree().size());
    EXPECT_TRUE(c.polling().isLoopRunning());  // without the pause preference polling goes on in the background
    c.polling().stop();
}

TEST_F(AppCoordinatorLoopTest, AHeldGuiThreadKeepsOneResultWaitingAndTakesTheNewestAfterwards) {
    preferences->stored.pauseOnBackground = false;
    AppCoordinator &c = make();
    c.polling().start();
    ASSERT_TRUE(sleeper->waitForSleeps(1));
    // The GUI thread takes nothing while the loop passes its interval again and again.
    constexpr std::size_t kHeldPasses = 6;
    for (std::size_t pass = 1; pass <= kHeldPasses; ++pass) {
        sleeper->release();
        ASSERT_TRUE(sleeper->waitForSleeps(pass + 1));
    }
    EXPECT_EQ(executor->postedCount(), 1u);
    EXPECT_EQ(telemetry->polls(), 1);  // the passes behind a waiting result do not poll
    executor->runPosted();
    EXPECT_EQ(Access::lastAppliedVersion(c), std::optional<uint64_t>(1001));
    // Once taken, the next pass polls and hands on again.
    sleeper->release();
    ASSERT_TRUE(executor->waitForPosted(1));
    executor->runPosted();
    EXPECT_EQ(Access::lastAppliedVersion(c), std::optional<uint64_t>(1002));
    EXPECT_EQ(telemetry->polls(), 2);
    c.polling().stop();
}

TEST_F(AppCoordinatorLoopTest, NoResultLandsAfterStop) {
    AppCoordinator &c = make();
    c.polling().start();
    landNextPoll();
    const auto applied = Access::lastAppliedVersion(c);
    ASSERT_TRUE(applied);
    // A result already on its way to the GUI thread when polling stops is dropped.
    sleeper->release();
    ASSERT_TRUE(executor->waitForPosted(1));
    c.polling().stop();
    executor->runPosted();
    EXPECT_EQ(Access::lastAppliedVersion(c), applied);
    EXPECT_FALSE(c.polling().isRequested());
}

TEST_F(AppCoordinatorLoopTest, OldLoopResultDeliveredAfterRestartIsNotApplied) {
    AppCoordinator &c = make();
    telemetry->push(snapshot(50, {row(1, 0), row(77, 1, "old")}));
    c.polling().start();
    ASSERT_TRUE(executor->waitForPosted(1));  // the first loop's result waits on the GUI queue
    telemetry->push(core::PollOutcome::failure({QStringLiteral("busy"), std::nullopt}));
    c.polling().start();  // restart: the new loop polls at once
    ASSERT_TRUE(executor->waitForPosted(2));
    executor->runPosted();  // the old loop's result first, then the new loop's failure
    EXPECT_FALSE(Access::lastAppliedVersion(c));
    EXPECT_FALSE(c.processStore().liveProcessesByIdentity().contains(id(77)));
    EXPECT_EQ(c.processStore().lastPollError(), QStringLiteral("busy"));
    c.polling().stop();
}

TEST_F(AppCoordinatorLoopTest, ActivationCatchesUpOnceAndTheSameStateChangesNothing) {
    preferences->stored.pauseOnBackground = false;
    AppCoordinator &c = make();
    c.setPollingPresentationState(PollingPresentationState::active);  // unchanged: starts nothing
    EXPECT_FALSE(c.polling().isRequested());
    c.polling().start();
    landNextPoll();
    c.setPollingPresentationState(PollingPresentationState::hiddenOrMiniaturized);
    EXPECT_EQ(sleeper->wakes(), 0);
    c.setPollingPresentationState(PollingPresentationState::active);
    EXPECT_EQ(sleeper->wakes(), 1);  // the loop polls now instead of finishing its hidden-window sleep
    landNextPoll();
    c.polling().stop();

    // Activation while stopped starts polling.
    c.setPollingPresentationState(PollingPresentationState::backgroundVisible);
    c.setPollingPresentationState(PollingPresentationState::active);
    EXPECT_TRUE(c.polling().isRequested());
    c.polling().stop();
}

TEST_F(AppCoordinatorLoopTest, PauseInBackgroundRestsTheThreadOnlyOutOfSightAndActivationPollsAtOnce) {
    AppCoordinator &c = make();  // the pause preference is on by default
    // The pause rests a tree that is ready: these two polls make it so.
    c.polling().markStartupHelperResolved();
    telemetry->push(snapshot(1, smallTree()));
    telemetry->push(snapshot(2, smallTree()));
    c.polling().start();
    landNextPoll();
    // The first sleep began in the foreground (the loop reads the cadence as it goes to sleep).
    ASSERT_TRUE(sleeper->waitForSleeps(1));
    // A window beside another one, not the active one but in sight: polls go on at the background cadence.
    c.setPollingPresentationState(PollingPresentationState::backgroundVisible);
    EXPECT_TRUE(c.polling().isLoopRunning());
    EXPECT_FALSE(c.isPollingPaused());
    sleeper->release();
    landNextPoll();
    ASSERT_TRUE(sleeper->waitForSleeps(2));
    EXPECT_EQ(sleeper->intervals(), (std::vector<int64_t>{1000, 2000}));

    ASSERT_TRUE(c.processStore().isLiveTreeReady());
    const int pollsBefore = telemetry->polls();
    c.setPollingPresentationState(PollingPresentationState::hiddenOrMiniaturized);
    EXPECT_TRUE(c.polling().isRequested());
    EXPECT_FALSE(c.polling().isLoopRunning());
    EXPECT_TRUE(c.isPollingPaused());
    c.setPollingPresentationState(PollingPresentationState::active);
    ASSERT_TRUE(c.polling().isLoopRunning());
    EXPECT_FALSE(c.isPollingPaused());
    landNextPoll();
    EXPECT_EQ(telemetry->polls(), pollsBefore + 1);

    // Turning the preference off out of sight resumes the thread.
    c.setPollingPresentationState(PollingPresentationState::hiddenOrMiniaturized);
    EXPECT_FALSE(c.polling().isLoopRunning());
    core::AppPreferences updated = c.preferences();
    updated.pauseOnBackground = false;
    c.setPreferences(updated);
    EXPECT_TRUE(c.polling().isLoopRunning());
    c.polling().stop();
}

TEST_F(AppCoordinatorLoopTest, DestroyingTheCoordinatorDuringAPollWaitsForItAndDeliversNothing) {
    AppCoordinator &c = make();
    telemetry->setGateOpen(false);
    c.polling().start();
    ASSERT_TRUE(telemetry->waitUntilInPoll());
    std::jthread opener([this] { telemetry->setGateOpen(true); });
    built.reset();
    EXPECT_EQ(telemetry->polls(), 1);
    executor->runPosted();  // whatever was queued finds no coordinator
}

// The real engine client, with the production sleeper and GUI hop.

// The names of this process's threads but those of the program-wide pools, which start threads as their
// work asks and end them in their own time (a thread left behind on a stalled file, one beyond the pool for
// a busy lane, an idle Qt pool thread expiring): what a coordinator leaves behind is among the rest.
QStringList threadsBesidesThePools() {
    const QStringList pools{QString::fromLatin1(native::StallTolerantWorker::kThreadName),
                            QString::fromLatin1(native::IconCache::kWorkerName), QStringLiteral("Thread (pooled)")};
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly)) continue;  // ended meanwhile
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (!pools.contains(name)) names << name;
    }
    names.sort();
    return names;
}

std::shared_ptr<core::NativeCoreClient> engineClient() {
    return std::make_shared<core::NativeCoreClient>(core::NativeCoreClient::makeConfig(250, 60));
}

// The engine client, telling when a poll has begun.
class EnteringTelemetry final : public core::TelemetryProviding {
public:
    core::PollOutcome poll() override {
        entered.store(true);
        core::PollOutcome outcome = engine->poll();
        left.store(true);
        return outcome;
    }
    std::shared_ptr<core::NativeCoreClient> engine = engineClient();
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
};

TEST(AppCoordinatorEngineTest, PollsLandEveryQuarterSecondAndStopEndsThem) {
    auto store = std::make_shared<MemoryPreferencesStore>();
    AppCoordinatorServices services;
    services.alerts = std::make_shared<ScriptedAlerts>();
    services.inspectorExecutor = droppingInspectorExecutor();
    AppCoordinator c(engineClient(), std::make_shared<core::MockInspectorQuerier>(), nullptr, store, std::move(services));
    c.polling().markStartupHelperResolved();
    c.setPollingIntervalMs(250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.processStore().isLiveTreeReady(); }, 10000));
    const uint64_t first = *AppCoordinatorTestAccess::lastAppliedVersion(c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *AppCoordinatorTestAccess::lastAppliedVersion(c) >= first + 4; }, 10000));
    EXPECT_FALSE(c.processStore().liveProcessesByIdentity().empty());
    EXPECT_TRUE(c.processStore().selectedIdentity());

    c.polling().stop();
    const auto stoppedAt = AppCoordinatorTestAccess::lastAppliedVersion(c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppCoordinatorTestAccess::allLoopsFinished(c); }, 10000));
    QCoreApplication::sendPostedEvents();  // everything the thread posted is now delivered
    EXPECT_EQ(AppCoordinatorTestAccess::lastAppliedVersion(c), stoppedAt);
}

TEST(AppCoordinatorEngineTest, DestroyingDuringAPollLeavesNoThread) {
    // The first round starts the program-wide threads that outlive every coordinator (the executable-facts
    // worker is never destroyed, so quitting never waits on a file system); later rounds must add none.
    QStringList before;
    for (int round = 0; round < 4; ++round) {
        if (round == 1) before = threadsBesidesThePools();
        auto telemetry = std::make_shared<EnteringTelemetry>();
        AppCoordinatorServices services;
        services.inspectorExecutor = droppingInspectorExecutor();
        auto c = std::make_unique<AppCoordinator>(telemetry, std::make_shared<core::MockInspectorQuerier>(), nullptr,
                                                  std::make_shared<MemoryPreferencesStore>(), std::move(services));
        c->polling().start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return telemetry->entered.load(); }, 10000));
        c.reset();  // the engine's poll is under way
        EXPECT_TRUE(telemetry->left.load()) << "the end did not wait for the poll under way, round " << round;
        QCoreApplication::sendPostedEvents();
    }
    // A joined thread is still listed until the kernel has reaped it, a moment after the join.
    const bool settled = QTest::qWaitFor([&] { return threadsBesidesThePools() == before; }, 10000);
    EXPECT_TRUE(settled) << "before: " << before.join(u',').toStdString()
                         << "\nafter: " << threadsBesidesThePools().join(u',').toStdString();
}

}  // namespace
}  // namespace quillmoor::appkit::testing
