// A window narrower than its panes at their minimums: the panes give way, the sidebar first unless the user has
// just switched it on, and are never drawn over one another; a pane asked for again makes room for itself on the
// screen, and where the screen is too narrow for it beside the tree at their minimums the tree narrows for it;
// the inspector's three switches on such a screen; Move & Resize keeps a window whose minimum is larger than the
// chosen part of the screen on the screen. Renders the window at its own minimum, and as it first opens on a
// 1600 × 1000 screen at scale 2, after the sidebar's switch, and after Ctrl+Shift+I.
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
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
#include "MainWindow/MainWindowToolbar.h"
#include "MainWindow/SidebarView.h"
#include "Menu/AppMenuInstaller.h"
#include "Menu/WindowMenuActions.h"
#include "Outline/ProcessTreeContainerView.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/OnboardingGate.h"
#include "RunModes/MockTelemetryProvider.h"

namespace quillmoor::appkit {
namespace {

using testing::FakeMainWindowSession;
namespace Rules = MainWindowLayoutRules;

// The window follows a change one turn later, and its panes lay themselves out a turn after that.
void settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

MainWindowParts standIns() {
    auto *inspector = new InspectorPlaceholderPane();
    return {.treeContainer = new QTreeView(), .inspectorPane = inspector};
}

// The panes the window shows, each inside the split and clear of the others, none below its minimum.
void expectPanesApart(const MainWindow &window, int treeNarrowest = Rules::treeNarrowestWidth) {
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
    // Narrowed for a side pane, the tree keeps enough to read its rows by.
    EXPECT_GE(window.treeContainer()->width(), std::min(split->width(), treeNarrowest));
}

TEST(MainWindowNarrowTest, PanesGiveWayInOrderAndTheTreeNarrowsForThePaneKept) {
    using Panes = Rules::SidePanes;
    using Pane = Rules::SidePane;
    const Panes both{true, true};
    const Panes sidebar{true, false};
    const Panes inspector{false, true};
    using Rules::TreeYield;
    const struct Case {
        int width;
        Panes asked;
        Pane kept;
        Panes shown;
        int tree;
        TreeYield yield = TreeYield::downToNarrowest;
    } cases[] = {
        {1200, both, Pane::inspector, both, 480},
        {1002, both, Pane::inspector, both, 480},  // 200 + 480 + 320 and two dividers
        {1001, both, Pane::inspector, inspector, 480},  // the sidebar gives way first
        {1001, both, Pane::sidebar, sidebar, 480},      // unless the user has just switched it on
        {880, both, Pane::inspector, inspector, 480},   // the window's own minimum
        {801, both, Pane::inspector, inspector, 480},
        // Narrower than the inspector beside the tree at their minimums: the tree takes what is left.
        {800, both, Pane::inspector, inspector, 479},
        {792, both, Pane::inspector, inspector, 471},  // the first window on a 1600-wide screen at scale 2
        {792, inspector, Pane::inspector, inspector, 471},
        {792, both, Pane::sidebar, sidebar, 480},
        {792, sidebar, Pane::inspector, sidebar, 480},
        {681, both, Pane::inspector, inspector, 360},
        {481, both, Pane::inspector, inspector, Rules::treeNarrowestWidth},
        // Not even the narrowest tree beside the inspector: the sidebar is tried the same way.
        {480, both, Pane::inspector, sidebar, 279},
        {480, inspector, Pane::inspector, {}, 480},
        {361, both, Pane::sidebar, sidebar, Rules::treeNarrowestWidth},
        {360, both, Pane::sidebar, {}, 360},  // the tree alone, whatever is left
        // A pane the user has switched on takes from the tree all the width it needs; where even that is too
        // little, the other pane still leaves the tree its narrowest.
        {480, both, Pane::inspector, inspector, 159, TreeYield::whole},
        {400, inspector, Pane::inspector, inspector, 79, TreeYield::whole},
        {360, both, Pane::inspector, inspector, 39, TreeYield::whole},
        {321, both, Pane::inspector, inspector, 0, TreeYield::whole},
        {320, both, Pane::inspector, {}, 320, TreeYield::whole},
        {360, both, Pane::sidebar, sidebar, 159, TreeYield::whole},
        {1200, both, Pane::inspector, both, 480, TreeYield::whole},
        {1200, {}, Pane::inspector, {}, 480},
    };
    for (const Case &c : cases) {
        const Rules::PaneArrangement arranged =
            Rules::arrangePanes(c.width, c.asked, c.kept, 1, Rules::fixedMinimums(), c.yield);
        EXPECT_EQ(arranged.shown, c.shown) << c.width;
        EXPECT_EQ(arranged.treeMinimum, c.tree) << c.width;
        // Side by side within the width, none over another.
        EXPECT_LE(Rules::neededWidth(c.shown, 1) - Rules::treeMinimumWidth + arranged.treeMinimum, c.width) << c.width;
    }
}

TEST(MainWindowNarrowTest, NoPaneIsDrawnOverAnotherAndWhatGaveWayIsOff) {
    const struct Case {
        int width;
        bool sidebar;
        bool inspector;
    } cases[] = {{1200, true, true}, {1002, true, true}, {1001, false, true}, {880, false, true}, {801, false, true},
                 {800, false, true},  {792, false, true}, {600, false, true},  {400, true, false}, {300, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        FakeMainWindowSession session;
        MainWindow window(session, standIns());
        // As on a screen too small for the window's own minimum, where the placement lowers it.
        window.setMinimumSize(200, 300);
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

// Switched on where the window cannot hold both side panes: the inspector comes, and the sidebar gives way.
void switchOnTheInspectorAlone(FakeMainWindowSession &session, const MainWindow &window) {
    session.toggleInspector();
    settle();
    EXPECT_TRUE(window.inspectorPane()->isVisible());
    EXPECT_TRUE(session.inspectorVisible());
    EXPECT_FALSE(window.sidebar()->isVisible());
    EXPECT_FALSE(session.sidebarVisible());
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
    settle();
    ASSERT_FALSE(window.sidebar()->isVisible());

    session.setSidebarVisible(true);
    settle();
    EXPECT_TRUE(window.sidebar()->isVisible());
    EXPECT_TRUE(session.sidebarVisible());
    EXPECT_GE(window.width(), Rules::neededWidth({true, false}, window.splitter()->handleWidth()));
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
    expectPanesApart(window);

    // This screen cannot hold the inspector beside the tree at their minimums (801 for 800): asked for, it
    // comes, whole; the sidebar gives way, and the window grows to the screen's width for the tree.
    switchOnTheInspectorAlone(session, window);
    EXPECT_EQ(window.frameGeometry().width(), window.screen()->availableGeometry().width());
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
    EXPECT_EQ(window.treeContainer()->width(), window.width() - 1 - window.inspectorPane()->minimumWidth());
    expectPanesApart(window);

    // The sidebar switched on again stays, and the inspector gives way; then the inspector again.
    session.setSidebarVisible(true);
    settle();
    EXPECT_TRUE(window.sidebar()->isVisible());
    EXPECT_FALSE(window.inspectorPane()->isVisible());
    EXPECT_FALSE(session.inspectorVisible());
    expectPanesApart(window);
    session.toggleInspector();
    settle();
    EXPECT_TRUE(window.inspectorPane()->isVisible());
    EXPECT_FALSE(window.sidebar()->isVisible());
    EXPECT_FALSE(session.sidebarVisible());
    expectPanesApart(window);
}

// A window that cannot grow past 400 px stands for a screen that narrow, where not even the narrowest tree fits
// beside the inspector. Switched on, the inspector still comes, whole, and the tree keeps what is left, through
// the user's resizes, until it is switched off; only a window narrower than the inspector itself cannot show it,
// and its switch then says it is off.
TEST(MainWindowNarrowTest, TheInspectorSwitchedOnTakesFromTheTreeWhatItNeedsOnAScreenThatHoldsIt) {
    FakeMainWindowSession session;
    MainWindow window(session, standIns());
    window.setMinimumSize(200, 300);
    window.setMaximumWidth(400);
    window.resize(400, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    // It opens without the inspector, as any window this narrow does.
    ASSERT_FALSE(window.inspectorPane()->isVisible());
    ASSERT_FALSE(session.inspectorVisible());
    const int handle = window.splitter()->handleWidth();

    switchOnTheInspectorAlone(session, window);
    EXPECT_EQ(window.width(), 400);
    EXPECT_EQ(window.treeContainer()->width(), 400 - handle - window.inspectorPane()->minimumWidth());
    expectPanesApart(window, 0);

    window.resize(360, 600);
    settle();
    EXPECT_TRUE(window.inspectorPane()->isVisible());
    EXPECT_TRUE(session.inspectorVisible());
    EXPECT_EQ(window.treeContainer()->width(), 360 - handle - window.inspectorPane()->minimumWidth());
    expectPanesApart(window, 0);

    session.toggleInspector();
    settle();
    EXPECT_FALSE(window.inspectorPane()->isVisible());
    EXPECT_EQ(window.treeContainer()->width(), window.splitter()->width());
    session.toggleInspector();
    settle();
    EXPECT_TRUE(window.inspectorPane()->isVisible());
    expectPanesApart(window, 0);

    window.resize(300, 600);
    settle();
    EXPECT_FALSE(window.inspectorPane()->isVisible());
    EXPECT_FALSE(session.inspectorVisible());
    expectPanesApart(window, 0);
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

// The main window of the application over a fixture tree, onboarded, in the UI-test run mode.
struct SceneFixture {
    ApplicationGraph graph;
    MainScene scene;
    SceneFixture() : graph(options()), scene(graph) {}
    static ApplicationGraphOptions options() {
        core::AppPreferences preferences = core::AppPreferences::defaults();
        preferences.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
        return {.mode = RunMode::uiTest,
                .telemetry = std::make_shared<core::MockTelemetryProvider>(testing::desktopTree()),
                .preferences = std::make_shared<core::InMemoryPreferencesStore>(preferences)};
    }
    MainWindow &window() { return *scene.window(); }
    AppCoordinator &coordinator() { return graph.coordinator(); }
    // Shown, active, with its rows and a process selected, so the inspector has something to show.
    bool showWithRows() {
        window().show();
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window())) return false;
        if (!QTest::qWaitFor([&] { return coordinator().processStore().isLiveTreeReady(); }, 10000)) return false;
        coordinator().selectProcess(testing::identity(1300));
        settle();
        return true;
    }
};

// The inspector drawn whole: its five tabs, and everything it shows, inside the window. (The UI-test run mode
// shows the tabs as a row of buttons.)
void expectInspectorWhole(MainWindow &window) {
    QWidget *pane = window.inspectorPane();
    ASSERT_TRUE(pane->isVisible());
    EXPECT_GE(pane->width(), pane->minimumWidth());  // which holds every tab title whole
    const auto inWindow = [&window](const QWidget *widget, QRect area) {
        return QRect(widget->mapTo(&window, area.topLeft()), area.size());
    };
    QStringList tabs;
    if (const QTabBar *bar = pane->findChild<QTabBar *>()) {
        for (int i = 0; i < bar->count(); ++i) {
            tabs << bar->tabText(i);
            EXPECT_TRUE(window.rect().contains(inWindow(bar, bar->tabRect(i)))) << bar->tabText(i).toStdString();
        }
    } else {
        for (const QToolButton *tab : pane->findChildren<QToolButton *>()) {
            if (!tab->objectName().startsWith(QLatin1String("qlm.inspector.tab."))) continue;
            tabs << tab->objectName();
            EXPECT_TRUE(tab->isVisible()) << tab->objectName().toStdString();
            EXPECT_TRUE(window.rect().contains(inWindow(tab, tab->rect()))) << tab->objectName().toStdString();
        }
    }
    EXPECT_EQ(tabs.size(), 5) << tabs.join(QLatin1Char(' ')).toStdString();
    for (QWidget *child : pane->findChildren<QWidget *>()) {
        if (!child->isVisible()) continue;
        EXPECT_LE(inWindow(child, child->rect()).right(), window.rect().right())
            << child->metaObject()->className() << " " << child->objectName().toStdString();
    }
}

// The three ways to the inspector's switch: the toolbar's button, the View menu's item and its key.
enum class Way { toolbar, menu, key };

void pressInspectorSwitch(SceneFixture &f, Way way) {
    switch (way) {
    case Way::toolbar:
        QTest::mouseClick(f.window().toolbar()->inspectorToggle(), Qt::LeftButton);
        break;
    case Way::menu:
        installAppMenus(f.window(), f.coordinator()).action(AppMenuAction::toggleInspector)->trigger();
        break;
    case Way::key:
        QTest::keyClick(&f.window(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    }
    settle();
}

// The test screen is 800 px wide, as a 1600 × 1000 screen at scale 2: too narrow for the inspector beside the
// tree at their least widths. The first window shows the tree and the inspector, the sidebar off; whichever
// way the user reaches the inspector's switch, with the sidebar on or off, pressing it shows or hides the
// inspector, whole, and the sidebar gives way to it.
TEST(MainWindowNarrowTest, OnAScreenTooNarrowForTheInspectorBesideTheTreeItsSwitchStillShowsIt) {
    const Way ways[] = {Way::toolbar, Way::menu, Way::key};
    for (const Way way : ways) {
        for (const bool sidebarFirst : {false, true}) {
            SCOPED_TRACE(static_cast<int>(way) * 10 + sidebarFirst);
            SceneFixture f;
            MainWindow &window = f.window();
            window.placeOnScreen();
            ASSERT_TRUE(f.showWithRows());
            ASSERT_LT(window.screen()->availableGeometry().width(),
                      Rules::neededWidth({false, true}, window.splitter()->handleWidth(),
                                         {.tree = Rules::treeMinimumWidth,
                                          .inspector = window.inspectorPane()->minimumWidth()}));
            EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
            // The first window.
            EXPECT_FALSE(window.sidebar()->isVisible());
            EXPECT_FALSE(f.coordinator().sidebarVisible());
            EXPECT_TRUE(f.coordinator().inspectorVisible());
            expectInspectorWhole(window);
            expectPanesApart(window);

            if (sidebarFirst) {
                // Switched on, the sidebar comes, and the inspector gives way to it.
                QTest::mouseClick(window.toolbar()->sidebarToggle(), Qt::LeftButton);
                settle();
                EXPECT_TRUE(window.sidebar()->isVisible());
                EXPECT_TRUE(f.coordinator().sidebarVisible());
                EXPECT_FALSE(window.inspectorPane()->isVisible());
                EXPECT_FALSE(f.coordinator().inspectorVisible());
                expectPanesApart(window);
            } else {
                pressInspectorSwitch(f, way);
                EXPECT_FALSE(window.inspectorPane()->isVisible());
                EXPECT_FALSE(f.coordinator().inspectorVisible());
                EXPECT_FALSE(window.sidebar()->isVisible());
                expectPanesApart(window);
            }

            pressInspectorSwitch(f, way);
            EXPECT_TRUE(f.coordinator().inspectorVisible());
            expectInspectorWhole(window);
            EXPECT_FALSE(window.sidebar()->isVisible());
            EXPECT_FALSE(f.coordinator().sidebarVisible());
            expectPanesApart(window);
            EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));

            // And pressed again, it hides the inspector.
            pressInspectorSwitch(f, way);
            EXPECT_FALSE(window.inspectorPane()->isVisible());
            EXPECT_FALSE(f.coordinator().inspectorVisible());
            expectPanesApart(window);
        }
    }
}

TEST(MainWindowNarrowTest, RendersAtTheWindowsMinimumAndOnAScaledSmallScreen) {
    using namespace design::testing;
    const QDir folder = renderFolder("app-gallery");
    const struct Case {
        const char *name;
        QSize size;
        // Pressed in turn before the render: the sidebar's switch, then Ctrl+Shift+I.
        bool sidebarSwitch;
        bool inspectorKey;
        bool sidebar;
        bool inspector;
    } cases[] = {
        {"880", Rules::minimumSize, false, false, false, true},
        // 1600 × 1000 at scale 2 is 800 × 500; the window manager's frame leaves 792 × 466.
        {"scale2-1600x1000", {792, 466}, false, false, false, true},
        {"scale2-1600x1000-sidebar", {792, 466}, true, false, true, false},
        {"scale2-1600x1000-sidebar-ctrl-shift-i", {792, 466}, true, true, false, true},
        // A screen 720 px wide at scale 2, as a phone's: the window cannot grow past 360.
        {"scale2-720x1440-ctrl-shift-i", {360, 640}, false, true, false, true},
    };
    for (const Case &c : cases) {
        for (const Appearance &appearance : appearances()) {
            SCOPED_TRACE(std::string(c.name) + " " + appearance.name);
            SceneFixture f;
            MainWindow *window = &f.window();
            window->setPalette(appearance.palette);
            window->setMinimumSize(window->minimumSize().boundedTo(c.size));
            // The phone's screen holds the window at its width; the others' let it grow up to theirs.
            const bool phone = c.size.width() < Rules::treeMinimumWidth;
            if (phone) window->setMaximumWidth(c.size.width());
            window->resize(c.size);
            ASSERT_TRUE(f.showWithRows());
            if (c.sidebarSwitch) {
                QTest::mouseClick(window->toolbar()->sidebarToggle(), Qt::LeftButton);
                settle();
            }
            if (c.inspectorKey) QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::qWait(400);  // the live page's fade-in has ended
            settle();

            EXPECT_EQ(window->sidebar()->isVisible(), c.sidebar);
            EXPECT_EQ(window->inspectorPane()->isVisible(), c.inspector);
            expectPanesApart(*window, phone ? 0 : Rules::treeNarrowestWidth);
            if (c.inspector) expectInspectorWhole(*window);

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
