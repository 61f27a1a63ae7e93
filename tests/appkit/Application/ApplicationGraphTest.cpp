// What each run mode builds: which helper the application talks to and whether its status must be awaited.
#include <gtest/gtest.h>

#include <QTest>

#include "Application/ApplicationGraph.h"
#include "Helper/HelperClient.h"
#include "Helper/HelperServing.h"
#include "Inspection/DefaultInspectorQuerier.h"
#include "Inspection/EngineInspectorQuerier.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Helper/HelperRegistration.h"
#include "RunModes/MarketingInspectorQuerier.h"
#include "RunModes/MockHelperService.h"
#include "RunModes/MockTelemetryProvider.h"
#include "RunModes/UITestFixtures.h"

namespace quillmoor::appkit {
namespace {

// Telemetry and preferences live in memory and are made anew for each call. Even a normal-mode
// graph therefore takes its processes and settings from fixtures, and no case sees the preferences
// another one changed.
ApplicationGraphOptions quietRun(RunMode mode) {
    return {.mode = mode,
            .telemetry = std::make_shared<core::MockTelemetryProvider>(core::UITestFixtures::snapshots()),
            .preferences = std::make_shared<core::InMemoryPreferencesStore>(core::AppPreferences::defaults())};
}

TEST(ApplicationGraphTest, OnlyANormalRunTalksToTheHelperClient) {
    const struct {
        RunMode mode;
        bool helperIsClient;
        bool awaitsHelperStatus;
    } cases[] = {{RunMode::normal, true, true}, {RunMode::uiTest, false, false}, {RunMode::screenshot, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ApplicationGraph graph(quietRun(c.mode));
        // The helper comes back behind an interface, so a dynamic_cast tells which class was
        // built: it gives null when the object is not a HelperClient.
        EXPECT_EQ(dynamic_cast<core::HelperClient *>(graph.helper().get()) != nullptr, c.helperIsClient);
        EXPECT_EQ(static_cast<bool>(graph.helperStatusRefresh()), c.awaitsHelperStatus);
        // Checked for the canned helpers only, since in a normal run the answers would depend on
        // the machine the test runs on.
        if (!c.helperIsClient) {
            // A canned desktop: never installed, and the settings window says so too.
            EXPECT_FALSE(graph.helper()->isInstalled());
            EXPECT_FALSE(graph.helper()->isReachable());
            EXPECT_FALSE(graph.helperRegistration().state().isInstalled);
        }
    }
}

TEST(ApplicationGraphTest, EachModeHasItsOwnInspectorQuerier) {
    // The default querier needs no column of its own: it is expected where both flags are false,
    // which here is the uiTest row.
    const struct {
        RunMode mode;
        bool engine;
        bool marketing;
    } cases[] = {{RunMode::normal, true, false}, {RunMode::uiTest, false, false}, {RunMode::screenshot, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const auto querier = ApplicationGraph::makeQuerier(c.mode, std::make_shared<core::MockHelperService>(false, false));
        EXPECT_EQ(dynamic_cast<core::EngineInspectorQuerier *>(querier.get()) != nullptr, c.engine);
        EXPECT_EQ(dynamic_cast<core::MarketingInspectorQuerier *>(querier.get()) != nullptr, c.marketing);
        EXPECT_EQ(dynamic_cast<core::DefaultInspectorQuerier *>(querier.get()) != nullptr, !c.engine && !c.marketing);
    }
}

TEST(ApplicationGraphTest, ATestRunsHelperRegistrationReachesNoHelperAndChangesNothing) {
    ApplicationGraph graph(quietRun(RunMode::uiTest));
    HelperRegistration &registration = graph.helperRegistration();
    bool refreshed = false;
    registration.refreshStatus([&] { refreshed = true; });
    // The result arrives through a callback, so the test keeps the event loop turning until the
    // flag is set, for at most 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 10000));
    EXPECT_FALSE(registration.state().isReachable);

    // Empty means not answered yet and false means answered with a failure. A plain bool could not
    // tell the wait below when to stop.
    std::optional<bool> installed;
    registration.install([&](bool ok) { installed = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return installed.has_value(); }, 10000));
    EXPECT_FALSE(*installed);  // no service manager to register with
    EXPECT_FALSE(registration.state().isInstalled);
}

}  // namespace
}  // namespace quillmoor::appkit
