// Screenshot mode: which look is forced, what the stage puts into the store, and the program's main scene
// rendered with the marketing fixtures in light and dark.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTreeView>

#include "../../design/DesignTestSupport.h"
#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Inspection/InspectorStore.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Shell/ScreenshotStage.h"
#include "Store/ProcessStore.h"
#include "RunModes/MarketingFixtures.h"
#include "Tokens/ColorTokens.h"

namespace quillmoor::appkit {
namespace {

// Takes screenshot mode from its command line to finished pictures. The first test passes argument
// lists to ScreenshotStage and checks which look is forced. The second fills a bare ProcessStore
// with the marketing fixtures, disturbs the expansion and lets the stage settle it again. The last
// builds the whole graph and scene once per look, waits until the inspector has caught up with the
// featured row, and saves a PNG. Argument lists get the program name in front and a lookup
// function that finds nothing, so the arguments alone decide the result.
core::UITestRuntime::ProcessInfo launchedWith(QStringList arguments) {
    arguments.prepend(QStringLiteral("quillmoor-explorer"));
    return {arguments, [](const char *) { return std::optional<QString>(); }};
}

TEST(ScreenshotStage, ForcedAppearanceOnlyInScreenshotMode) {
    using A = ScreenshotStage::Appearance;
    struct Case {
        QStringList arguments;
        std::optional<A> expected;
    };
    // A look is forced when -UITesting and -MarketingScreenshots are both present. If both look
    // switches are given, dark wins; with neither, the answer is nullopt.
    const Case cases[] = {
        {{"-UITesting", "-MarketingScreenshots", "-ScreenshotDarkMode", "-ScreenshotLightMode"}, A::dark},
        {{"-UITesting", "-MarketingScreenshots", "-ScreenshotLightMode"}, A::light},
        {{"-UITesting", "-MarketingScreenshots"}, std::nullopt},
        {{"-UITesting", "-ScreenshotDarkMode"}, std::nullopt},  // no screenshot mode: left alone
        {{"-MarketingScreenshots", "-ScreenshotDarkMode"}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ScreenshotStage::forcedAppearance(launchedWith(c.arguments)), c.expected)
            << qPrintable(c.arguments.join(u' '));
    }
}

TEST(ScreenshotStage, PutsTheMarketingTreeIntoTheStoreWithoutPolling) {
    core::ProcessStore store;
    // Turned off because settle() below selects a row, and the test ends by expecting a store that
    // is not frozen.
    store.setFreezeOnSelection(false);
    ScreenshotStage::applyFixtures(store);
    EXPECT_TRUE(store.isLiveTreeReady());
    EXPECT_EQ(store.liveProcessesByIdentity().size(), 35u);
    EXPECT_EQ(store.snapshotVersion(), 1u);
    ASSERT_TRUE(store.currentDisplayTreeSnapshot().has_value());
    EXPECT_FALSE(store.currentDisplayTreeSnapshot()->roots.empty());
    EXPECT_EQ(store.expandedIdentities().size(), core::MarketingFixtures::expandedPIDs().size());
    EXPECT_FALSE(store.selectedIdentity().has_value());

    // Without this reset the size check below would pass on what applyFixtures left behind, even
    // if settle() did nothing.
    store.setExpandedIdentities({});
    ScreenshotStage::settle(store);
    EXPECT_EQ(store.expandedIdentities().size(), core::MarketingFixtures::expandedPIDs().size());
    EXPECT_EQ(store.selectedIdentity(), core::MarketingFixtures::identity(ScreenshotStage::kFeaturedPID));
    EXPECT_FALSE(store.isFrozen());
}

// The program's own scene in screenshot mode: the real outline and inspector over the canned desktop,
// arranged as the program arranges it before the marketing pictures are taken.
TEST(ScreenshotStage, RendersTheMainSceneWithTheMarketingFixtures) {
    using namespace quillmoor::design::testing;
    constexpr int kBoundedWaitMs = 10000;
    const QDir folder = design::testing::renderFolder("app-gallery");
    for (const auto appearance : {ScreenshotStage::Appearance::light, ScreenshotStage::Appearance::dark}) {
        const bool dark = appearance == ScreenshotStage::Appearance::dark;
        // Declared ahead of the graph and the scene, so it exists while they are built and is
        // destroyed after them.
        WarningRecorder warnings;
        ApplicationGraph graph({.mode = RunMode::screenshot});
        MainScene scene(graph);
        MainWindow *window = scene.window();
        // Set before show(), so that the first painting already uses the forced look.
        window->setPalette(ScreenshotStage::palette(appearance));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingStartup(); }, kBoundedWaitMs));
        const core::ProcessIdentity featured = core::MarketingFixtures::identity(ScreenshotStage::kFeaturedPID);
        // Both conditions matter: the overview must belong to the featured pid and the details
        // must have finished loading, or the picture could catch the inspector half filled.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto &overview = graph.inspectorStore().overview().data;
                return overview && overview->pid == featured.pid && !graph.inspectorStore().isLoadingDetails();
            },
            kBoundedWaitMs));
        QTreeView *outline = scene.treeArea().host->view();
        // The outline shows the featured row selected, so the picture is of the real tree, not a stand-in.
        ASSERT_TRUE(outline->currentIndex().isValid());
        EXPECT_EQ(outline->currentIndex().data(PidRole).toInt(), featured.pid);
        // Lets pending layout and paint events run before the window is grabbed.
        QCoreApplication::processEvents();
        EXPECT_EQ(design::ColorTokens::isDark(window->palette()), dark);
        const QImage image = window->grab().toImage();
        // The grabbed image is measured in device pixels. At a ratio of 2, a window 1000 wide
        // gives an image 2000 wide, so the division brings it back to window units.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), MainScene::kScreenshotWindowSize);
        const QString path = folder.filePath(QStringLiteral("marketing-%1.png").arg(dark ? "dark" : "light"));
        ASSERT_TRUE(image.save(path)) << qPrintable(path);
        QStringList unexpected;
        // Qt platform plugins without a real window manager print these two messages; they say
        // nothing about the scene. Other warnings are gathered first, so one failure lists them
        // all.
        for (const QString &message : WarningRecorder::messages()) {
            if (!message.contains(QStringLiteral("does not support propagateSizeHints")) &&
                !message.contains(QStringLiteral("does not support raise"))) {
                unexpected << message;
            }
        }
        EXPECT_TRUE(unexpected.isEmpty()) << qPrintable(unexpected.join(u'\n'));
        window->close();
    }
}

}  // namespace
}  // namespace quillmoor::appkit
