// Trees deeper than the outline nests. The nesting itself on small trees; then chains tens of thousands of
// levels deep through the real store, host and view: a document whose focus lies 30,000 levels down opens
// with its focus selected and marked with its level, and Expand Subtree and Collapse Subtree on such a chain
// show and hide every row, while the view never nests deeper than the outline's levels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <map>

#include "../SnapshotWindow/SnapshotWindowTestSupport.h"
#include "../support/OutlineTestSession.h"
#include "DisplayTreeFixtures.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/OutlineNesting.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessOutlineKeyHandling.h"
#include "SnapshotWindow/SnapshotWindow.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using core::IdentityList;
using core::ProcessIdentity;

namespace {

ProcessIdentity id(int32_t pid) { return {pid, 1000}; }

TEST(OutlineNesting, RowsBelowTheLastNestedLevelAreListedInTreeOrderUnderTheirAncestorThere) {
    struct Case {
        const char *name;
        std::vector<std::pair<int32_t, int32_t>> rows;  // pid and parent pid (0: a root), in display order
        int nestedLevels;
        std::map<int32_t, std::vector<int32_t>> children;  // as the outline lists them
        std::map<int32_t, int> deepLevels;
    };
    const Case cases[] = {
        {"within the levels", {{1, 0}, {2, 1}, {3, 2}}, 3, {{1, {2}}, {2, {3}}, {3, {}}}, {}},
        {"a chain", {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}, 2,
         {{1, {2}}, {2, {3, 4, 5}}, {3, {}}, {4, {}}, {5, {}}}, {{3, 3}, {4, 4}, {5, 5}}},
        {"branches below the last level",
         {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 2}, {6, 1}, {7, 6}, {8, 0}},
         2,
         {{1, {2, 6}}, {2, {3, 4, 5}}, {3, {}}, {4, {}}, {6, {7}}, {7, {}}, {8, {}}},
         {{3, 3}, {4, 4}, {5, 3}, {7, 3}}},
        {"roots only", {{1, 0}, {2, 1}, {3, 2}, {4, 0}}, 1, {{1, {2, 3}}, {2, {}}, {4, {}}}, {{2, 2}, {3, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<core::testing::ForestRow> rows;
        for (const auto &[pid, parent] : c.rows) rows.push_back({id(pid), parent ? std::optional(id(parent)) : std::nullopt});
        const core::SharedDisplayTreeSnapshot display(core::testing::forest(rows));
        const OutlineNesting nested = OutlineNesting::of(display, c.nestedLevels);
        ASSERT_TRUE(nested.tree);
        if (c.deepLevels.empty()) {
            EXPECT_EQ(&*nested.tree, &*display);  // the display tree itself, not a copy
            EXPECT_FALSE(nested.deepLevels);
        }
        EXPECT_EQ(nested.tree->roots, display->roots);
        EXPECT_EQ(nested.tree->visiblePreorder, display->visiblePreorder);
        for (const auto &[parent, pids] : c.children) {
            IdentityList expected;
            for (int32_t pid : pids) expected.push_back(id(pid));
            EXPECT_EQ(nested.tree->children(std::optional(id(parent))), expected) << "children of " << parent;
        }
        for (const auto &[pid, parent] : c.rows) {
            const auto level = c.deepLevels.find(pid);
            EXPECT_EQ(nested.deepLevel(id(pid)), level == c.deepLevels.end() ? std::nullopt : std::optional(level->second))
                << "level of " << pid;
        }
    }
}

// Each process the child of the one before.
std::vector<core::ProcessSummary> chain(int32_t length) {
    std::vector<core::ProcessSummary> rows;
    rows.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) rows.push_back(srow(i + 1, i, "worker", 0.5));
    return rows;
}

// How many levels the view nests a row: 0 for a root.
int viewDepth(const QModelIndex &index) {
    int depth = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++depth;
    return depth;
}

// Far deeper than the 8 MiB stack of the GUI thread lets the view lay out level by level.
constexpr int32_t kChainLength = 40'000;
constexpr int32_t kFocusRow = 30'000;

TEST(OutlineNestingDocument, AFocusThirtyThousandLevelsDownOpensSelectedAndMarkedWithItsLevel) {
    const core::SavedTreeSnapshot tree{QUuid::createUuid(), QStringLiteral("deep"), QDateTime::currentDateTimeUtc(),
                                       chain(kChainLength)};
    const ProcessIdentity focus = sid(kFocusRow + 1);
    RecordingServices recording;
    SnapshotWindowParts parts;
    parts.services = recording.services();
    SnapshotWindow window(SnapshotWindowRequest{QUuid::createUuid(), tree, {}, focus, std::nullopt},
                          core::AppPreferences::defaults(), parts);
    window.show();
    QApplication::processEvents();
    auto *outline = window.findChild<ProcessOutlineView *>();
    ASSERT_NE(outline, nullptr);
    const QModelIndexList selected = outline->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data(IdentityRole).value<ProcessIdentity>(), focus);
    EXPECT_EQ(selected.front().data(DeepLevelRole).toInt(), kFocusRow + 1);
    EXPECT_EQ(viewDepth(selected.front()), OutlineNesting::kNestedLevels);
    EXPECT_TRUE(selected.front().data(Qt::AccessibleTextRole).toString().endsWith(OutlineNesting::levelText(kFocusRow + 1)));
    // Rows on the nested levels carry no mark.
    EXPECT_FALSE(outline->model()->index(0, 0).data(DeepLevelRole).isValid());
}

class OutlineNestingLiveTest : public ::testing::Test {
protected:
    OutlineNestingLiveTest() : session(store) {
        window.resize(900, 500);
        host = new ProcessOutlineHost(store, session, helper, &window);
        host->view()->setGeometry(0, 0, 900, 500);
        window.show();
        store.setFreezeOnSelection(false);
        core::ProcessSnapshot snapshot;
        snapshot.version = 1;
        snapshot.processes = chain(kChainLength);
        store.applySnapshot(std::move(snapshot));
        store.markLiveTreeDisplayReady();
        store.select(sid(1));
        settle(*host);
    }

    ProcessOutlineKeyHandling &keys() { return *host->view()->keyHandler(); }

    core::ProcessStore store;
    OutlineTestSession session;
    FakeHelper helper;
    QWidget window;
    ProcessOutlineHost *host = nullptr;
};

TEST_F(OutlineNestingLiveTest, ExpandSubtreeShowsEveryRowOfADeepChainAndCollapseSubtreeHidesThem) {
    ASSERT_EQ(host->outlineSelectedIdentity(), sid(1));
    keys().expandSubtreeOfSelectedRow();
    settle(*host);
    const auto shown = shownRows(*host->view(), IdentityRole);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kChainLength));
    for (int32_t i = 0; i < kChainLength; ++i) ASSERT_EQ(shown[static_cast<size_t>(i)], sid(i + 1)) << i;
    const QModelIndex last = host->model()->indexOf(sid(kChainLength));
    EXPECT_EQ(viewDepth(last), OutlineNesting::kNestedLevels);
    EXPECT_EQ(last.data(DeepLevelRole).toInt(), kChainLength);
    // Laid out in the view, one row height apart, however deep (the view is asked for the rows' places).
    const QRect first = host->view()->visualRect(host->model()->index(0, 0));
    EXPECT_EQ(host->view()->visualRect(last).top() - first.top(), (kChainLength - 1) * first.height());
    QApplication::processEvents();

    keys().collapseSubtreeOfSelectedRow();
    settle(*host);
    EXPECT_EQ(shownRows(*host->view(), IdentityRole), std::vector<ProcessIdentity>{sid(1)});
    EXPECT_TRUE(store.expandedIdentities().empty());
}

}  // namespace
