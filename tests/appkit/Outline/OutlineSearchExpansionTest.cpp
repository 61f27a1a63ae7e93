// Expand Subtree and Collapse Subtree while a search result is shown act on what the search shows, by each
// route (the tree's keys, its context menu, the Tree menu while the tree has no keyboard focus), and leave the
// stored expansion alone: the rows it opens come back unchanged when the search ends.
#include <QApplication>
#include <QWidget>

#include "../Actions/ActionTestSupport.h"
#include "../support/OutlineRows.h"
#include "Menu/AppMenuController.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/ProcessOutlineContextMenu.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessTreeContainer.h"

namespace quillmoor::appkit::testing {
namespace {

using core::IdentitySet;
using core::ProcessIdentity;

// The value is also the number shown in a failure's trace: 0 for the keys, 1 for the context menu,
// 2 for the Tree menu.
enum class Route { keys, contextMenu, treeMenu };

// Runs the outline in its container on the coordinator's own store, so that all three routes reach
// the same expansion state. Tests call act() for one step, then compare the rows on screen with
// those expected from a display tree and a set of open rows, and check separately what the store
// has kept.
class OutlineSearchExpansionTest : public ActionFixture {
protected:
    // init ─ shell ─ make ─ bash(30) ─ cc
    //      │       └ cc
    //      └ bash(50) ─ less
    void SetUp() override {
        AppCoordinator &c = makeReady({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(20, 10, "make"),
                                       ownRow(30, 20, "bash"), ownRow(31, 30, "cc"), ownRow(21, 10, "cc"),
                                       ownRow(50, 1, "bash"), ownRow(51, 50, "less")});
        window.resize(900, 500);
        const ProcessTreeContainer tree = ProcessTreeContainer::create(c.processStore(), c, helper, 26, &window);
        host = tree.host;
        tree.container->setGeometry(0, 0, 900, 500);
        window.show();
        // Opens init and bash(50) only, so rows 1, 10, 50 and 51 show while everything below shell
        // stays hidden.
        store().setExpandedIdentities(stored);
        settle();
    }

    core::ProcessStore &store() { return coordinator->processStore(); }
    // Handles queued events, then runs an update pass that is still scheduled, so callers compare
    // rows that are up to date.
    void settle() {
        QApplication::processEvents();
        if (host->isUpdatePassScheduled()) host->updatePass();
    }
    std::vector<ProcessIdentity> shown() { return shownRows(*host->view(), IdentityRole); }

    // Selects the row first, because the key and Tree menu routes are given no row and work on the
    // selection. A failed assertion in here leaves only this function; the calling test goes on.
    void act(Route route, bool expand, const ProcessIdentity &row) {
        coordinator->selectProcess(row);
        settle();
        ASSERT_EQ(host->outlineSelectedIdentity(), row);
        switch (route) {
        case Route::keys: {
            ProcessOutlineKeyHandling *keys = host->view()->keyHandler();
            expand ? keys->expandSubtreeOfSelectedRow() : keys->collapseSubtreeOfSelectedRow();
            break;
        }
        case Route::contextMenu: {
            auto *menu = host->findChild<ProcessOutlineContextMenu *>();
            ASSERT_NE(menu, nullptr);
            // Calls the handler directly, without opening a menu, and hands it the process itself
            // from the store's live rows.
            menu->handleContextMenuAction(expand ? core::ProcessContextAction::expandSubtree
                                                 : core::ProcessContextAction::collapseSubtree,
                                          store().liveProcessesByIdentity().at(row));
            break;
        }
        case Route::treeMenu:
            // Takes the keyboard focus off the tree first, so this route has to work without it.
            host->view()->clearFocus();
            AppMenuController(*coordinator).perform(expand ? AppMenuAction::expandSubtree
                                                           : AppMenuAction::collapseSubtree);
            break;
        }
        settle();
    }

    const IdentitySet stored{id(1), id(50)};
    QWidget window;
    ProcessOutlineHost *host = nullptr;
};

TEST_F(OutlineSearchExpansionTest, SubtreeActionsActOnTheSearchResultAndLeaveTheStoredExpansionAlone) {
    for (Route route : {Route::keys, Route::contextMenu, Route::treeMenu}) {
        SCOPED_TRACE(static_cast<int>(route));
        // Matches bash(30) and bash(50). The first lies below shell, which the stored expansion
        // keeps closed, so it can show only if the search opens rows of its own.
        store().setSearchQuery(QStringLiteral("bash"));
        settle();
        const core::DisplayTreeSnapshot &result = *store().currentDisplayTreeSnapshot();
        IdentitySet every;
        for (const ProcessIdentity &row : result.visiblePreorder) every.insert(row);
        ASSERT_TRUE(every.contains(id(30)));
        ASSERT_EQ(shown(), expectedRows(result, every));  // every match shows, its ancestors open

        act(route, false, id(10));
        IdentitySet open = every;
        // Collapsing shell must also close make and bash(30) beneath it, while init and the
        // bash(50) branch stay as they were.
        for (const ProcessIdentity &closed : {id(10), id(20), id(30)}) open.erase(closed);
        EXPECT_EQ(shown(), expectedRows(result, open));
        EXPECT_EQ(store().expandedIdentities(), stored);

        // Expanding shell again has to bring back the nested rows too, not just its direct
        // children.
        act(route, true, id(10));
        EXPECT_EQ(shown(), expectedRows(result, every));
        EXPECT_EQ(store().expandedIdentities(), stored);

        // Collapsing the root leaves a single row, yet the stored set still holds both of its
        // entries.
        act(route, false, id(1));
        EXPECT_EQ(shown(), std::vector<ProcessIdentity>{id(1)});
        EXPECT_EQ(store().expandedIdentities(), stored);

        store().setSearchQuery(QString());
        settle();
        EXPECT_EQ(store().expandedIdentities(), stored);
        // The tree is fetched anew, since the one in result belongs to the search. Shell is closed
        // again, although it was expanded during the search.
        EXPECT_EQ(shown(), expectedRows(*store().currentDisplayTreeSnapshot(), stored));
    }
}

// Outside a search the same routes change the stored expansion, which the tree shows.
TEST_F(OutlineSearchExpansionTest, OutsideASearchSubtreeActionsChangeTheStoredExpansion) {
    for (Route route : {Route::keys, Route::contextMenu, Route::treeMenu}) {
        SCOPED_TRACE(static_cast<int>(route));
        act(route, true, id(10));
        // The stored pair gains shell, make and bash(30). The two cc rows have no children and are
        // not recorded.
        const IdentitySet wider{id(1), id(10), id(20), id(30), id(50)};
        EXPECT_EQ(store().expandedIdentities(), wider);
        EXPECT_EQ(shown(), expectedRows(*store().currentDisplayTreeSnapshot(), wider));
        act(route, false, id(10));
        // Shell was not open at the start, so removing 10, 20 and 30 gives exactly the stored pair
        // again and the next route starts from the same state.
        EXPECT_EQ(store().expandedIdentities(), stored);
        EXPECT_EQ(shown(), expectedRows(*store().currentDisplayTreeSnapshot(), stored));
    }
}

}  // namespace
}  // namespace quillmoor::appkit::testing
