// A window narrower than its panes at their minimums: the panes give way, the sidebar first, and are never
// drawn over one another; a pane asked for again makes room for itself on the screen; Move & Resize keeps a
// window whose minimum is larger than the chosen part of the screen on the screen. Renders the window at its
// own minimum and as it first opens on a 1600 × 1000 screen at scale 2.
#include <QSplitter>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "../../design/DesignTestSupport.h"
#include "../support/InspectorPlaceholderPane.h"
#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "DesktopTreeFixture.h"
#include "FakeMainWindowSession.h"
#include "Inspector/InspectorPane.h"
#include "MainWindow/MainWindow.h"
#include "MainWindow/MainWindowLayoutRules.h"
#include "MainWindow/SidebarView.h"
#include "Menu/WindowMenuActions.h"
#include "Outline/ProcessTreeContainerView.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/OnboardingGate.h"
#include "RunModes/MockTelemetryProvider.h"

namespace quillmoor::appkit {
namespace {

using testing::FakeMainWindowSession;
namespace Rules = MainWindowLayoutRules;

MainWindowParts standIns() {
    auto *inspector = new InspectorPlaceholderPane();
    return {.treeContainer = new QTreeView(), .inspectorPane = inspector};
}

// The panes the window shows, each inside the split and clear of the others, none below its minimum.
void expectPanesApart(const MainWindow &window) {
    const QSplitter *split = window.splitter();
    std::vector<const QWidget *> shown;
    for (int i = 0; i < split->count(); ++i) {
        if (split->widget(i)->isVisible()) shown.push_back(split->widget(i));
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRect area = shown[i]->geometry();
        EXPECT_TRUE(split->rect().contains(area)) << shown[i]->objectName().toStdString();
        EXPECT_GE(area.width(), shown[i]->minimumWidth()) << shown[i]->objectName().toStdString();
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(area.intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " over " << shown[j]->objectName().toStdString();
        }
    }
}

TEST(MainWindowNarrowTest, PanesGiveWayInOrder) {
    using Panes = Rules::SidePanes;
    const Panes both{true, true};
    const struct Case {
        int width;
        Panes asked;
        Panes shown;
    } cases[] = {
        {1200, both, both},
        {1002, both, both},            // 200 + 480 + 320 and two dividers
        {1001, both, {false, true}},   // the sidebar gives way first
        {880, both, {false, true}},    // the window's own minimum
        {801, both, {false, true}},
        {800, both, {true, false}},    // not even the inspector fits: the sidebar has the room left
        {792, both, {true, false}},    // the first window on a 1600-wide screen at scale 2
        {792, {false, true}, {false, false}},
        {681, both, {true, false}},
        {680, both, {false, false}},   // the tree alone, whatever is left
        {400, both, {false, false}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Rules::panesThatFit(c.width, c.asked, 1), c.shown) << c.width;
        EXPECT_LE(Rules::neededWidth(c.shown, 1), std::max(c.width, Rules::treeMinimumWidth)) << c.width;
    }
}

TEST(MainWindowNarrowTest, NoPaneIsDrawnOverAnotherAndWhatGaveWayIsOff) {
    const struct Case {
        int width;
        bool sidebar;
        bool inspector;
    } cases[] = {{1200, true, true}, {1002, true, true}, {1001, false, true}, {880, false, true},
                 {801, false, true}, {800, true, false}, {792, true, false}, {600, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        FakeMainWindowSession session;
        MainWindow window(session, standIns());
        // As on a screen too small for the window's own minimum, where the placement lowers it.
        window.setMinimumSize(400, 300);
        window.resize(c.width, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.sidebar()->isVisible(), c.sidebar);
        EXPECT_EQ(window.inspectorPane()->isVisible(), c.inspector);
        // The switches say what is shown.
        EXPECT_EQ(session.sidebarVisible(), c.sidebar);
        EXPECT_EQ(session.inspectorVisible(), c.inspector);
        expectPanesApart(window);

        // Widening again does not bring back what the user sees as switched off.
        window.resize(1300, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.sidebar()->isVisible(), c.sidebar);
        expectPanesApart(window);
    }
}

// An inspector that needs more than its fixed least width (its tab titles in a larger font) counts with what it
// needs: the sidebar gives way where the fixed widths alone would have drawn the panes over each other.
TEST(MainWindowNarrowTest, AnInspectorWiderThanItsFixedMinimumCountsWithItsOwn) {
    FakeMainWindowSession session;
    MainWindowParts parts = standIns();
    parts.inspectorPane->setMinimumWidth(Rules::inspectorMinimumWidth + 60);
    MainWindow window(session, parts);
    window.setMinimumSize(400, 300);
    window.resize(1030, 600);  // room for the fixed minimums (1002), not for this inspector's (1062)
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.sidebar()->isVisible());
    EXPECT_TRUE(window.inspectorPane()->isVisible());
    EXPECT_LE(window.minimumSizeHint().width(), 1030);
    expectPanesApart(window);
}

// The test screen is 800 × 600. A window near its right edge, too narrow for the sidebar it is asked to show
// again, grows to hold it and moves left to stay on the screen.
TEST(MainWindowNarrowTest, APaneAskedForAgainMakesRoomOnTheScreen) {
    FakeMainWindowSession session;
    session.sidebarShown = false;
    session.inspectorShown = false;
    MainWindow window(session, standIns());
    window.setMinimumSize(400, 300);
    window.setGeometry(300, 100, 560, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.sidebar()->isVisible());

    session.setSidebarVisible(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.sidebar()->isVisible());
    EXPECT_TRUE(session.sidebarVisible());
    EXPECT_GE(window.width(), Rules::neededWidth({true, false}, window.splitter()->handleWidth()));
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
    expectPanesApart(window);

    // This screen cannot hold the inspector beside the tree at their minimums (801 for 800): asked for, it
    // stays off and the sidebar stays; the window is not widened for nothing.
    const QRect before = window.geometry();
    session.toggleInspector();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.inspectorPane()->isVisible());
    EXPECT_FALSE(session.inspectorVisible());
    EXPECT_TRUE(window.sidebar()->isVisible());
    EXPECT_EQ(window.geometry(), before);
    expectPanesApart(window);
}

// Each of the eight placements, for a window whose minimum is larger than a half or a quarter of the screen:
// the window keeps its minimum and the whole frame stays on the available area, at the chosen side.
TEST(MainWindowNarrowTest, MoveAndResizeKeepsTheWindowOnTheScreen) {
    using Placement = WindowMenuActions::Placement;
    QWidget window;
    window.setMinimumSize(500, 320);
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    const QRect available = window.screen()->availableGeometry();
    const struct Case {
        Placement placement;
        bool right;
        bool bottom;
    } cases[] = {{Placement::leftHalf, false, false},  {Placement::rightHalf, true, false},
                 {Placement::topHalf, false, false},   {Placement::bottomHalf, false, true},
                 {Placement::topLeft, false, false},   {Placement::topRight, true, false},
                 {Placement::bottomLeft, false, true}, {Placement::bottomRight, true, true}};
    for (const Case &c : cases) {
        WindowMenuActions::place(c.placement);
        QCoreApplication::processEvents();
        const QRect frame = window.frameGeometry();
        SCOPED_TRACE(static_cast<int>(c.placement));
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                               << frame.height();
        EXPECT_GE(window.width(), 500);
        EXPECT_GE(window.height(), 320);
        EXPECT_EQ(c.right ? frame.right() : frame.left(), c.right ? available.right() : available.left());
        EXPECT_EQ(c.bottom ? frame.bottom() : frame.top(), c.bottom ? available.bottom() : available.top());
    }
}

TEST(MainWindowNarrowTest, RendersAtTheWindowsMinimumAndOnAScaledSmallScreen) {
    using namespace design::testing;
    const QDir folder = renderFolder("app-gallery");
    const struct Case {
        const char *name;
        QSize size;
        bool sidebar;
        bool inspector;
    } cases[] = {
        {"880", Rules::minimumSize, false, true},
        // 1600 × 1000 at scale 2 is 800 × 500; the window manager's frame leaves 792 × 466.
        {"scale2-1600x1000", {792, 466}, true, false},
    };
    for (const Case &c : cases) {
        for (const Appearance &appearance : appearances()) {
            SCOPED_TRACE(std::string(c.name) + " " + appearance.name);
            core::AppPreferences preferences = core::AppPreferences::defaults();
            preferences.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
            ApplicationGraph graph({.mode = RunMode::uiTest,
                                    .telemetry = std::make_shared<core::MockTelemetryProvider>(testing::desktopTree()),
                                    .preferences = std::make_shared<core::InMemoryPreferencesStore>(preferences)});
            MainScene scene(graph);
            MainWindow *window = scene.window();
            window->setPalette(appearance.palette);
            window->setMinimumSize(window->minimumSize().boundedTo(c.size));
            window->resize(c.size);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            ASSERT_TRUE(QTest::qWaitFor([&] { return graph.coordinator().processStore().isLiveTreeReady(); }, 10000));
            graph.coordinator().selectProcess(testing::identity(1300));
            QTest::qWait(400);  // the live page's fade-in has ended
            QCoreApplication::processEvents();

            EXPECT_EQ(window->sidebar()->isVisible(), c.sidebar);
            EXPECT_EQ(window->inspectorPane()->isVisible(), c.inspector);
            expectPanesApart(*window);
            if (c.inspector) {
                // Every tab of the inspector lies inside the window.
                const QRect inside = window->rect();
                for (QWidget *child : window->inspectorPane()->findChildren<QWidget *>()) {
                    if (!child->isVisible()) continue;
                    const QRect area(child->mapTo(window, QPoint(0, 0)), child->size());
                    EXPECT_LE(area.right(), inside.right()) << child->metaObject()->className() << " "
                                                           << child->objectName().toStdString();
                }
            }

            // As the screen at scale 2 shows it: every logical pixel drawn as two.
            QCoreApplication::sendPostedEvents();
            QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            window->render(&image);
            ASSERT_TRUE(image.save(folder.filePath(
                QStringLiteral("main-window-%1-%2.png").arg(QLatin1String(c.name), QLatin1String(appearance.name)))));
            window->close();
        }
    }
}

}  // namespace
}  // namespace quillmoor::appkit
