// Screenshot mode: which look is forced, what the stage puts into the store, and the main window
// rendered with the marketing fixtures in light and dark.
#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "../../design/DesignTestSupport.h"
#include "../MainWindow/FakeMainWindowSession.h"
#include "Tokens/ColorTokens.h"
#include "MainWindow/MainWindow.h"
#include "Shell/ScreenshotStage.h"
#include "Testing/MarketingFixtures.h"

namespace quillmoor::appkit {
namespace {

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
    store.setFreezeOnSelection(false);
    ScreenshotStage::applyFixtures(store);
    EXPECT_TRUE(store.isLiveTreeReady());
    EXPECT_EQ(store.liveProcessesByIdentity().size(), 35u);
    EXPECT_EQ(store.snapshotVersion(), 1u);
    ASSERT_TRUE(store.currentDisplayTreeSnapshot().has_value());
    EXPECT_FALSE(store.currentDisplayTreeSnapshot()->roots.empty());
    EXPECT_EQ(store.expandedIdentities().size(), core::MarketingFixtures::expandedPIDs().size());
    EXPECT_FALSE(store.selectedIdentity().has_value());

    store.setExpandedIdentities({});
    ScreenshotStage::settle(store);
    EXPECT_EQ(store.expandedIdentities().size(), core::MarketingFixtures::expandedPIDs().size());
    EXPECT_EQ(store.selectedIdentity(), core::MarketingFixtures::identity(ScreenshotStage::kFeaturedPID));
    EXPECT_FALSE(store.isFrozen());
}

// The tree as the store's display snapshot orders it, expanded as the stage says; stands in for the
// outline in this render.
QTreeView *storeOutline(const core::ProcessStore &store) {
    auto *model = new QStandardItemModel(0, 3);
    model->setHorizontalHeaderLabels({QStringLiteral("Process"), QStringLiteral("PID"), QStringLiteral("% CPU")});
    auto *view = new QTreeView;
    view->setModel(model);
    const auto &display = store.currentDisplayTreeSnapshot();
    if (!display) {
        return view;
    }
    std::vector<QModelIndex> expand;
    const std::function<void(QStandardItem *, const core::IdentityList &)> add =
        [&](QStandardItem *parent, const core::IdentityList &identities) {
            for (const core::ProcessIdentity &child : identities) {
                const core::ProcessSummary &row = display->summariesByIdentity.at(child);
                QList<QStandardItem *> cells{new QStandardItem(row.name),
                                             new QStandardItem(QString::number(row.identity.pid)),
                                             new QStandardItem(QString::number(row.treeCPUPercent, 'f', 1))};
                parent->appendRow(cells);
                if (store.expandedIdentities().contains(child)) {
                    expand.push_back(cells[0]->index());
                }
                if (const auto children = display->childrenByParent.find(child);
                    children != display->childrenByParent.end()) {
                    add(cells[0], children->second);
                }
            }
        };
    add(model->invisibleRootItem(), display->roots);
    for (const QModelIndex &index : expand) {
        view->expand(index);
    }
    view->header()->resizeSection(0, 300);
    return view;
}

TEST(ScreenshotStage, RendersTheMainWindowWithTheMarketingFixtures) {
    using namespace quillmoor::design::testing;
    QDir folder(QStringLiteral(QLM_TEST_BINARY_DIR "/app-gallery"));
    folder.mkpath(QStringLiteral("."));
    for (const auto appearance : {ScreenshotStage::Appearance::light, ScreenshotStage::Appearance::dark}) {
        const bool dark = appearance == ScreenshotStage::Appearance::dark;
        WarningRecorder warnings;
        testing::FakeMainWindowSession session;
        session.store.setFreezeOnSelection(false);
        ScreenshotStage::applyFixtures(session.store);
        ScreenshotStage::settle(session.store);
        MainWindow window(session, {.treeContainer = storeOutline(session.store)});
        window.setPalette(ScreenshotStage::palette(appearance));
        window.resize(1200, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        EXPECT_EQ(design::ColorTokens::isDark(window.palette()), dark);
        const QString path = folder.filePath(QStringLiteral("marketing-%1.png").arg(dark ? "dark" : "light"));
        ASSERT_TRUE(image.save(path)) << qPrintable(path);
        QStringList unexpected;
        for (const QString &message : WarningRecorder::messages()) {
            if (!message.contains(QStringLiteral("does not support propagateSizeHints"))) {
                unexpected << message;
            }
        }
        EXPECT_TRUE(unexpected.isEmpty()) << qPrintable(unexpected.join(u'\n'));
    }
}

}  // namespace
}  // namespace quillmoor::appkit
