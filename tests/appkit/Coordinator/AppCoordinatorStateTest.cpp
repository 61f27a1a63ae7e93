// Start-up state, the preference writes and the effective polling interval.
#include <QSignalSpy>

#include <limits>

#include "CoordinatorTestSupport.h"
#include "Instrumentation/PollingIntervalPolicy.h"

namespace quillmoor::appkit::testing {
namespace {

using core::PollingPresentationState;

// Checks what a new coordinator takes over from the stored preferences, what its setters write
// back, and how the polling interval, telemetry and process store follow. The stored record is
// loaded during construction, so a test changes preferences->stored before make() and reads the
// effects from the coordinator, the list of saves and the signals. Tests with a table build a new
// coordinator for each case or go on with one. Setting an interval or a presentation state can
// start polling, so those tests stop it before they end.
class AppCoordinatorStateTest : public CoordinatorFixture {};

TEST_F(AppCoordinatorStateTest, WelcomeFollowsTheSeenVersionAndStaysAwayInUITests) {
    const struct {
        int64_t seen;
        bool uiTest;
        bool expected;
    } cases[] = {{0, false, true}, {1, false, false}, {2, false, false}, {0, true, false}};
    // Each pass changes the stored version first and then builds a new coordinator, which replaces
    // the previous one. Version 0 alone raises the welcome, a higher one than 1 still counts as
    // seen, and a UI test suppresses it even at 0.
    for (const auto &c : cases) {
        preferences->stored.onboardingVersionSeen = c.seen;
        EXPECT_EQ(make(c.uiTest).showWelcome(), c.expected) << "seen " << c.seen << " ui test " << c.uiTest;
    }
}

TEST_F(AppCoordinatorStateTest, StartUpAppliesTheStoredRecordToTheStoreAndStartsNothing) {
    preferences->stored.freezeOnSelection = false;
    // The pins name processes that no poll has reported yet. They must reach the store all the
    // same, with the start time 1000 that id() uses by default.
    preferences->stored.pinnedProcesses = {{10, 1000}, {11, 1000}};
    AppCoordinator &c = make();
    EXPECT_FALSE(c.processStore().freezeOnSelection());
    EXPECT_EQ(c.processStore().pinnedIdentities(), (core::IdentitySet{id(10), id(11)}));
    // A scripted telemetry source is not the engine: no GPU figures.
    EXPECT_FALSE(c.processStore().gpuMetricsAvailable());
    EXPECT_FALSE(c.polling().isRequested());
    EXPECT_FALSE(c.polling().isLoopRunning());
    EXPECT_EQ(telemetry->polls(), 0);
    EXPECT_TRUE(preferences->saves.empty());
}

// The stored value is first clamped to between 250 ms and one hour. In these cases the background
// interval is twice the kept one but at least 2000: 250 gives 500 and so 2000, while 1500 gives
// 3000. Clamping comes before doubling, so the largest int64_t ends at two hours and does not
// overflow. The hidden interval is 10000 throughout, even where the active one is longer.
TEST_F(AppCoordinatorStateTest, EffectiveIntervalClampsThePreferenceOnLoadAndFollowsThePresentation) {
    constexpr int64_t huge = std::numeric_limits<int64_t>::max();
    constexpr int64_t hour = core::PollingIntervalPolicy::kMaximumPreferenceMs;
    const struct {
        int64_t stored;
        int64_t kept;
        int64_t active, background, hidden;
    } cases[] = {
        {0, 250, 250, 2000, 10000},       {-1, 250, 250, 2000, 10000},        {100, 250, 250, 2000, 10000},
        {1000, 1000, 1000, 2000, 10000},  {1500, 1500, 1500, 3000, 10000},    {huge, hour, hour, 2 * hour, 10000},
        {std::numeric_limits<int64_t>::min(), 250, 250, 2000, 10000},
    };
    for (const auto &c : cases) {
        preferences->stored.pollingIntervalMs = c.stored;
        AppCoordinator &coordinator = make();
        EXPECT_EQ(coordinator.preferences().pollingIntervalMs, c.kept) << c.stored;
        // Active comes last, so it is reached by a real change from hidden, while its value
        // straight after construction is checked separately before the loop.
        const std::pair<PollingPresentationState, int64_t> expectations[] = {
            {PollingPresentationState::backgroundVisible, c.background},
            {PollingPresentationState::hiddenOrMiniaturized, c.hidden},
            {PollingPresentationState::active, c.active}};
        EXPECT_EQ(coordinator.polling().cachedEffectiveIntervalMs(), c.active) << c.stored;
        for (const auto &[state, expected] : expectations) {
            coordinator.setPollingPresentationState(state);
            EXPECT_EQ(coordinator.polling().cachedEffectiveIntervalMs(), expected) << c.stored << " " << core::rawValue(state);
        }
        coordinator.polling().stop();  // activation started polling; leave no thread behind
    }
}

TEST_F(AppCoordinatorStateTest, IntervalSetterClampsSavesAndStartsPolling) {
    AppCoordinator &c = make();
    const struct {
        int64_t given;
        int64_t stored;
    } cases[] = {{100, 250}, {500, 500}, {std::numeric_limits<int64_t>::max(), 3'600'000}, {-5, 250}};
    for (const auto &k : cases) {
        // Stopped before every call, so that the isRequested() check below proves that this call
        // started polling and not an earlier one.
        c.polling().stop();
        c.setPollingIntervalMs(k.given);
        EXPECT_EQ(preferences->saves.back().pollingIntervalMs, k.stored) << k.given;
        EXPECT_EQ(c.polling().cachedEffectiveIntervalMs(), k.stored) << k.given;
        EXPECT_TRUE(c.polling().isRequested());
    }
    c.polling().stop();
}

TEST_F(AppCoordinatorStateTest, OnboardingWritesOnlyWhatItMust) {
    // Finishing the tour writes only if it raises the seen version: 0 becomes 1 with one save, 1
    // needs none, and 2 must not be lowered to 1. Showing the tour writes nothing by itself.
    const struct {
        int64_t seen;
        int expectedSaves;
        int64_t storedAfter;
    } cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 0, 2}};
    for (const auto &c : cases) {
        preferences->stored.onboardingVersionSeen = c.seen;
        preferences->saves.clear();
        AppCoordinator &coordinator = make();
        coordinator.showWelcomeTour();
        coordinator.completeOnboarding();
        EXPECT_FALSE(coordinator.showWelcome());
        EXPECT_EQ(static_cast<int>(preferences->saves.size()), c.expectedSaves) << c.seen;
        EXPECT_EQ(preferences->stored.onboardingVersionSeen, c.storedAfter) << c.seen;
    }

    // Resetting saves version 0 before the sheet is raised.
    AppCoordinator &coordinator = make();
    // The list of saves is empty here, because the last case above cleared it and saved nothing.
    // The flag is taken while the signal is being emitted, so it records whether version 0 was
    // already saved at that moment, an order that checks after the call could not reveal.
    bool savedBeforeShown = false;
    QObject::connect(&coordinator, &AppCoordinator::showWelcomeChanged,
                     [&] { savedBeforeShown = !preferences->saves.empty() && preferences->saves.back().onboardingVersionSeen == 0; });
    coordinator.resetOnboarding();
    EXPECT_TRUE(coordinator.showWelcome());
    EXPECT_TRUE(savedBeforeShown);
}

TEST_F(AppCoordinatorStateTest, NetworkSwitchSavesEvenWhenUnchanged) {
    AppCoordinator &c = make();
    // Each call of the switch must give one save and one signal, with the later value in the last
    // record.
    QSignalSpy changes(&c, &AppCoordinator::preferencesChanged);
    c.setNetworkThroughputEnabled(false);
    c.setNetworkThroughputEnabled(true);
    ASSERT_EQ(preferences->saves.size(), 2u);
    EXPECT_TRUE(preferences->saves.back().networkThroughputEnabled);
    EXPECT_EQ(changes.count(), 2);
}

// The network tool runs only while throughput is shown: the telemetry source follows the preference
// from the start and on every change.
TEST_F(AppCoordinatorStateTest, NetworkSamplingFollowsThePreference) {
    preferences->stored.networkThroughputEnabled = false;
    AppCoordinator &c = make();
    EXPECT_EQ(telemetry->networkSampling(), std::vector<bool>{false});
    c.setNetworkThroughputEnabled(true);
    c.setNetworkThroughputEnabled(false);
    // The full history shows one switch from construction and one for each change, with no repeats
    // between them.
    EXPECT_EQ(telemetry->networkSampling(), (std::vector<bool>{false, true, false}));
}

TEST_F(AppCoordinatorStateTest, FreezeOnSelectionFollowsEveryPreferenceAssignment) {
    AppCoordinator &c = make();
    // The whole record is copied, edited and assigned back, so this goes through setPreferences
    // and not through a setter for the single value.
    core::AppPreferences updated = c.preferences();
    updated.freezeOnSelection = true;
    c.setPreferences(updated);
    EXPECT_TRUE(c.processStore().freezeOnSelection());
}

TEST_F(AppCoordinatorStateTest, SnapshotWindowQueueIsTakenWhole) {
    AppCoordinator &c = make();
    core::SavedTreeSnapshot saved{QUuid::createUuid(), QStringLiteral("before"), clock.now(), smallTree()};
    c.openSavedSnapshotWindow(saved);
    c.openSavedSnapshotWindow(saved);
    // Attached after both windows were queued, so the count covers only what taking the queue
    // announces.
    QSignalSpy changes(&c, &AppCoordinator::pendingSnapshotWindowRequestsChanged);
    const auto first = c.snapshotLibrary().consumePendingSnapshotWindowRequests();
    ASSERT_EQ(first.size(), 2u);
    // Opening the same snapshot twice gives two separate requests, told apart by the request's id
    // and not by the snapshot's.
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_EQ(first[0].snapshot.id, saved.id);  // the saved snapshot keeps its own id
    EXPECT_TRUE(first[0].rowStates.empty());
    EXPECT_FALSE(first[0].focusIdentity || first[0].documentPath);
    // Taking an empty queue changes nothing, so whoever drains the queue on this signal is not called again.
    EXPECT_TRUE(c.snapshotLibrary().consumePendingSnapshotWindowRequests().empty());
    EXPECT_EQ(changes.count(), 1);
}

}  // namespace
}  // namespace quillmoor::appkit::testing
