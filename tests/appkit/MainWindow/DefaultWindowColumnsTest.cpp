// The window as it first opens, 1200 × 720 with the inspector: the tree shows its default columns without
// scrolling sideways, and the name column has the rest.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "MainWindow/MainWindow.h"
#include "MainWindow/MainWindowLayoutRules.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessHeaderView.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/OnboardingGate.h"
#include "Testing/MockTelemetryProvider.h"
#include "Testing/UITestFixtures.h"

namespace quillmoor::appkit {
namespace {

TEST(DefaultWindowColumnsTest, TheDefaultColumnsFitBesideTheInspector) {
    core::AppPreferences preferences = core::AppPreferences::defaults();
    preferences.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
    ApplicationGraph graph({.mode = RunMode::uiTest,
                            .telemetry = std::make_shared<core::MockTelemetryProvider>(core::UITestFixtures::snapshots()),
                            .preferences = std::make_shared<core::InMemoryPreferencesStore>(preferences)});
    MainScene scene(graph);
    MainWindow *window = scene.window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.treeArea().host->view()->model()->rowCount() > 0; }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), MainWindowLayoutRules::defaultSize);
    ASSERT_TRUE(window->inspectorPane()->isVisible());

    ProcessOutlineView *outline = scene.treeArea().host->view();
    const ProcessHeaderView *header = outline->processHeader();
    AppCoordinator &coordinator = graph.coordinator();
    EXPECT_EQ(header->visibleColumns(),
              ProcessColumnLayout::resolvedColumns(coordinator.processStore().gpuMetricsAvailable(),
                                                   coordinator.networkThroughputEnabled(), {}, {}));
    EXPECT_TRUE(header->nameFollowsWidth());
    // Every column in view: nothing to scroll to.
    EXPECT_EQ(outline->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(header->length(), outline->viewport()->width());
    EXPECT_GE(header->sectionSize(ProcessColumnLayout::logicalIndex(ProcessColumn::name)),
              ProcessColumnLayout::widths(ProcessColumn::name).minimum);
    EXPECT_GE(window->inspectorPane()->width(), window->inspectorPane()->minimumWidth());
    window->close();
}

}  // namespace
}  // namespace quillmoor::appkit
