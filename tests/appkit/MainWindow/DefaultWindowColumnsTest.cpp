// The window as it first opens, 1200 × 720 with the inspector, over a desktop's usual tree: the tree shows
// its default columns without scrolling sideways where whole titles and a usable name fit, the name column has
// exactly the rest from the first frame on, and that rest holds the usual names a few levels down whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include "../../design/DesignTestSupport.h"
#include "DesktopTreeFixture.h"
#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "Inspector/InspectorTabBar.h"
#include "MainWindow/MainWindow.h"
#include "MainWindow/MainWindowLayoutRules.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/NameCellLayout.h"
#include "Outline/Cells/ProcessCellContent.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"
#include "Outline/ProcessTreeContainerView.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/OnboardingGate.h"
#include "RunModes/FixtureRows.h"
#include "RunModes/MockTelemetryProvider.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {
namespace {

using testing::desktopTree;
using testing::identity;

// The row of `pid` among the outline's rows, and how deep it sits.
QModelIndex findRow(const QAbstractItemModel &model, int32_t pid, const QModelIndex &parent = {}) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data(PidRole).toInt() == pid) return index;
        if (const QModelIndex below = findRow(model, pid, index); below.isValid()) return below;
    }
    return {};
}

int depthOf(QModelIndex index) {
    int depth = 0;
    while (index.parent().isValid()) {
        index = index.parent();
        ++depth;
    }
    return depth;
}

struct DefaultWindow {
    ApplicationGraph graph;
    MainScene scene;

    explicit DefaultWindow(const core::AppPreferences &preferences)
        : graph({.mode = RunMode::uiTest,
                 .telemetry = std::make_shared<core::MockTelemetryProvider>(desktopTree()),
                 .preferences = std::make_shared<core::InMemoryPreferencesStore>(preferences)}),
          scene(graph) {}

    ProcessOutlineView *outline() const { return scene.treeArea().host->view(); }
    const ProcessHeaderView *header() const { return outline()->processHeader(); }
    int nameWidth() const { return header()->sectionSize(ProcessColumnLayout::logicalIndex(ProcessColumn::name)); }

    // The name column has the rest from the first frame on: every column in view and nothing left over. Only
    // when the other columns at their compact widths (their titles whole) and a usable name need more than the
    // tree has does it scroll sideways, by just that much, the name at its usable width.
    void expectColumnsFillTheTree(const char *moment) const {
        SCOPED_TRACE(moment);
        EXPECT_TRUE(header()->nameFollowsWidth());
        const int room = outline()->viewport()->width();
        int compacts = 0;
        for (ProcessColumn c : header()->visibleColumns()) {
            if (c != ProcessColumn::name) compacts += header()->compactWidth(c);
        }
        if (header()->usableNameWidth() + compacts <= room) {
            EXPECT_EQ(header()->length(), room);
            EXPECT_EQ(outline()->horizontalScrollBar()->maximum(), 0);
        } else {
            EXPECT_EQ(nameWidth(), header()->usableNameWidth());
            EXPECT_EQ(header()->length(), header()->usableNameWidth() + compacts);
            EXPECT_EQ(outline()->horizontalScrollBar()->maximum(), header()->length() - room);
        }
    }

    // Once the live tree is on screen, the user opens the session down to the shell's children.
    bool showSession() {
        const bool live = QTest::qWaitFor(
            [&] {
                return scene.treeArea().container->presentation().page == ProcessTreeContainerPresentation::Page::liveTree &&
                       outline()->isVisible();
            },
            10000);
        if (!live) return false;
        graph.coordinator().processStore().setExpandedIdentities({identity(1), identity(1200), identity(1250), identity(1300)});
        const bool opened = QTest::qWaitFor([&] { return findRow(*outline()->model(), 1410).isValid(); }, 10000);
        QCoreApplication::processEvents();
        return opened;
    }
};

core::AppPreferences onboarded() {
    core::AppPreferences preferences = core::AppPreferences::defaults();
    preferences.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
    return preferences;
}

TEST(DefaultWindowColumnsTest, TheNameColumnFillsTheTreeFromTheFirstFrame) {
    DefaultWindow live(onboarded());
    MainWindow *window = live.scene.window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->size(), MainWindowLayoutRules::defaultSize);
    ASSERT_TRUE(window->inspectorPane()->isVisible());
    // The tree may still be behind the loading page: its columns are laid out for when it shows all the same.
    live.expectColumnsFillTheTree("first shown");

    ASSERT_TRUE(live.showSession());
    live.expectColumnsFillTheTree("rows shown");
    ASSERT_TRUE(live.outline()->verticalScrollBar()->isVisible());

    AppCoordinator &coordinator = live.graph.coordinator();
    EXPECT_EQ(live.header()->visibleColumns(),
              ProcessColumnLayout::resolvedColumns(coordinator.processStore().gpuMetricsAvailable(),
                                                   coordinator.networkThroughputEnabled(), {}, {}));
    EXPECT_GE(window->inspectorPane()->width(), window->inspectorPane()->minimumWidth());

    // Wider and narrower windows: the name column follows at once.
    for (const int width : {1500, 1180, MainWindowLayoutRules::defaultSize.width()}) {
        window->resize(width, MainWindowLayoutRules::defaultSize.height());
        QCoreApplication::processEvents();
        live.expectColumnsFillTheTree(qPrintable(QStringLiteral("window %1 wide").arg(width)));
    }
    window->close();
}

// What a user reads first: the usual names two and three levels down, with icon, disclosure and count, are
// whole in the default window. Rendered in both appearances.
TEST(DefaultWindowColumnsTest, UsualNamesAFewLevelsDownReadWholeInTheDefaultWindow) {
    using namespace design::testing;
    const QDir folder = renderFolder("app-gallery");
    for (const Appearance &appearance : appearances()) {
        SCOPED_TRACE(appearance.name);
        DefaultWindow live(onboarded());
        MainWindow *window = live.scene.window();
        window->setPalette(appearance.palette);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(live.showSession());
        ASSERT_EQ(window->size(), MainWindowLayoutRules::defaultSize);
        ASSERT_TRUE(live.outline()->verticalScrollBar()->isVisible());

        struct Expected {
            int32_t pid;
            int depth;
            bool counted;
        };
        // The session bus under the user's service manager, the shell in the session, the journal under init.
        for (const Expected &row : {Expected{1230, 2, false}, Expected{1300, 3, true}, Expected{310, 1, false}}) {
            const QModelIndex index = findRow(*live.outline()->model(), row.pid);
            ASSERT_TRUE(index.isValid()) << row.pid;
            ASSERT_EQ(depthOf(index), row.depth) << row.pid;
            const NameCellContent content = ProcessNameCellDelegate::content(index);
            ASSERT_EQ(!content.subprocessCount.isEmpty(), row.counted) << row.pid;
            QStyleOptionViewItem option;
            option.rect = live.outline()->visualRect(index);  // the cell after the tree's indentation
            option.font = live.outline()->font();
            const NameCellLayout box = ProcessNameCellDelegate::layout(option, content);
            const QFontMetrics metrics(design::TypeTokens::font(design::TypeTokens::body, option.font));
            EXPECT_GE(box.name.width(), metrics.horizontalAdvance(content.name))
                << content.name.toStdString() << " in a name column " << live.nameWidth() << " wide";
        }
        QTest::qWait(400);  // the live page's fade-in has ended
        ASSERT_TRUE(saveRender(*window, folder, QStringLiteral("default-window-%1").arg(QLatin1String(appearance.name))));
        window->close();
    }
}

// The default window in the text a GTK desktop gives (10 and 11 point), with the network columns and the
// activity gutter on: every width comes from that font. The inspector's five tab titles read whole (they once
// read "Overvi…", "Netw…", "Secur…"), and so does every column title with the sort arrow ("Tree… ↓"); what
// the tree cannot show scrolls sideways. The screenshot run shows the tab bar a user sees (a UI-test run shows
// buttons instead). Rendered in both appearances.
TEST(DefaultWindowColumnsTest, TitlesReadWholeInADesktopsTextWithTheNetworkColumns) {
    using namespace design::testing;
    const QDir folder = renderFolder("app-gallery");
    const QFont standard = QApplication::font();
    for (const double points : {10.0, 11.0}) {
        QFont font = standard;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        for (const Appearance &appearance : appearances()) {
            SCOPED_TRACE(::testing::Message() << points << " pt, " << appearance.name);
            core::AppPreferences preferences = onboarded();
            preferences.networkThroughputEnabled = true;
            preferences.activityGutter = true;
            ApplicationGraph graph({.mode = RunMode::screenshot,
                                    .preferences = std::make_shared<core::InMemoryPreferencesStore>(preferences)});
            MainScene scene(graph);
            MainWindow *window = scene.window();
            window->setPalette(appearance.palette);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            ProcessOutlineView *outline = scene.treeArea().host->view();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return scene.treeArea().container->presentation().page ==
                               ProcessTreeContainerPresentation::Page::liveTree &&
                           outline->isVisible() && outline->model()->rowCount() > 0;
                },
                10000));
            // The screenshot stage sizes the window for its pictures once its fixtures settle, which a slow
            // start may let happen before the rows show: wait for it, then give the window its first size.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == MainScene::kScreenshotWindowSize; }, 10000));
            window->resize(MainWindowLayoutRules::defaultSize);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == MainWindowLayoutRules::defaultSize; }, 10000));
            QCoreApplication::processEvents();

            const auto *tabs = window->inspectorPane()->findChild<InspectorTabBar *>();
            ASSERT_NE(tabs, nullptr);
            ASSERT_TRUE(tabs->isVisible());
            for (int i = 0; i < tabs->count(); ++i) {
                EXPECT_EQ(tabs->shownTitle(i).toStdString(), tabs->tabText(i).toStdString());
            }
            const ProcessHeaderView *header = outline->processHeader();
            ASSERT_TRUE(header->visibleColumns().size() > 10u) << "the network columns are shown";
            for (ProcessColumn column : header->visibleColumns()) {
                EXPECT_EQ(header->shownTitle(column).toStdString(), header->title(column).toStdString());
            }
            QTest::qWait(400);  // the live page's fade-in has ended
            ASSERT_TRUE(saveRender(*window, folder,
                                   QStringLiteral("default-window-%1pt-network-%2")
                                       .arg(QString::number(points), QLatin1String(appearance.name))));
            window->close();
        }
    }
    QApplication::setFont(standard);
}

}  // namespace
}  // namespace quillmoor::appkit
