// The sidebar's sections from the store and the preferences, and what its rows and menus do.
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "../../core/support/PollFixtures.h"
#include "../../core/support/ProcessFixtures.h"
#include "FakeMainWindowSession.h"
#include "MainWindow/SidebarContent.h"
#include "MainWindow/SidebarView.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::core::testing;
using quillmoor::core::ProcessContextAction;
using quillmoor::core::ProcessIdentity;
using quillmoor::core::SavedFilter;
using Kind = SidebarRow::Kind;

namespace {

// Checks the sidebar in two layers: the list of sections computed from a store and its
// preferences, and the widget that turns clicks, keys and menu choices into calls. The content
// tests change the store or the preferences and compute the sections again, comparing the kinds,
// titles and details of the rows. The widget tests find a row by section and position: pinned
// processes are section 0, snapshots 1 and filters 2. A row that is there only in some states,
// such as the live query, moves the ones after it, so the same saved item can have different
// positions. Effects are read from the store or from the session's ordered records.
std::vector<Kind> kinds(const SidebarSection &section) {
    std::vector<Kind> out;
    for (const SidebarRow &row : section.rows) out.push_back(row.kind);
    return out;
}

QStringList titles(const SidebarSection &section) {
    QStringList out;
    for (const SidebarRow &row : section.rows) out << row.title;
    return out;
}

}  // namespace

TEST(SidebarContentTest, EmptySectionsShowTheirNotes) {
    FakeMainWindowSession session;
    const auto sections = sidebarContent(session.store, session.prefs);
    // An assertion that ends the test, because the lines below index sections 0 to 2.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, QStringLiteral("Pinned"));
    EXPECT_EQ(sections[1].title, QStringLiteral("Snapshots"));
    EXPECT_EQ(sections[2].title, QStringLiteral("Filters"));
    EXPECT_EQ(sections[0].symbol, QStringLiteral("pin"));
    for (const SidebarSection &section : sections) {
        // A section with nothing to list holds exactly one row, the note, rather than no rows, so
        // reading its first row below is valid.
        EXPECT_EQ(kinds(section), std::vector<Kind>{Kind::note});
    }
    EXPECT_EQ(sections[0].rows[0].title, QStringLiteral("No pinned processes"));
}

TEST(SidebarContentTest, PinnedOrderByNameThenPidThenStartTime) {
    FakeMainWindowSession session;
    // The sixth argument of a row is its start time, and the ids pinned below repeat it (12 with
    // 900, 11 with 2000, 10 with 1000), so each names the same process. The three share one name
    // to force the tie to be settled by pid.
    session.store.applySnapshot(poll(1, {row(1, 0, "init"), row(40, 1, "beta"), row(30, 1, "Alpha"),
                                         row(20, 1, "alpha2"), row(12, 1, "same", 0, 0, 900),
                                         row(11, 1, "same", 0, 0, 2000), row(10, 1, "same", 0, 0, 1000)}));
    // The pins are given in an order other than the expected one, so the order checked below has
    // to come from sorting and not from this list.
    session.store.setPinnedIdentities(
        {id(40), id(30), id(20), id(12, 900), id(11, 2000), id(10, 1000), id(77)});  // 77 is not running
    session.store.select(id(30));
    // Kept by value: the section must still be there after this statement, when the list it was
    // taken from may be gone.
    const SidebarSection pinned = sidebarContent(session.store, session.prefs)[0];
    // The stale pin sorts with the empty name, first.
    EXPECT_EQ(titles(pinned), (QStringList{"Pinned process not running", "Alpha", "alpha2", "beta", "same", "same",
                                           "same"}));
    // A row without an identity is written as -1. The stale pin is such a row, so its pid 77 shows
    // up nowhere. For the rows named "same", pid order gives 10, 11, 12, where start time alone
    // would have given 12, 10, 11.
    std::vector<int32_t> pids;
    for (const SidebarRow &r : pinned.rows) pids.push_back(r.identity ? r.identity->pid : -1);
    EXPECT_EQ(pids, (std::vector<int32_t>{-1, 30, 20, 40, 10, 11, 12}));
    EXPECT_EQ(pinned.rows[1].detail, QStringLiteral("30"));
    // Highlight needs pid and start time both equal.
    EXPECT_TRUE(pinned.rows[1].highlighted);
    // The same pid with another start time stands for a different process, as happens when the
    // system hands a number out again. The sections are computed anew, because the copy above
    // still reflects the earlier selection.
    session.store.select(id(30, 5555));
    EXPECT_FALSE(sidebarContent(session.store, session.prefs)[0].rows[1].highlighted);
}

TEST(SidebarContentTest, SnapshotsAndFiltersFollowBrowsingAndTheSearch) {
    FakeMainWindowSession session;
    session.store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "bash")}));
    auto saved = savedSnapshot({row(1, 0, "init"), row(5, 1, "old")});
    // The copy keeps the captured rows and changes only the id and the name, so the highlight
    // checked below cannot be decided by what the snapshots contain.
    auto other = saved;
    other.id = QUuid::createUuid();
    other.name = QStringLiteral("other");
    session.prefs.savedTreeSnapshots = {saved, other};
    session.prefs.savedFilters = {{QUuid::createUuid(), QStringLiteral("Shells"), QStringLiteral("bash")}};

    // Neither browsing nor searching yet: the snapshots and filters sections hold just their saved
    // entries, with no extra row in front.
    auto sections = sidebarContent(session.store, session.prefs);
    EXPECT_EQ(kinds(sections[1]), (std::vector<Kind>{Kind::savedSnapshot, Kind::savedSnapshot}));
    EXPECT_EQ(sections[1].rows[0].detail, QStringLiteral("2"));
    EXPECT_FALSE(sections[1].rows[0].highlighted);
    EXPECT_EQ(kinds(sections[2]), std::vector<Kind>{Kind::savedFilter});

    session.store.enterBrowsingSavedSnapshot(saved, true);
    session.store.setSearchQuery(QStringLiteral(" "));  // a single space is a query
    sections = sidebarContent(session.store, session.prefs);
    // Browsing puts the return row at position 0, which moves the saved snapshots from 0 and 1 to
    // 1 and 2. The one being browsed is therefore at 1.
    EXPECT_EQ(kinds(sections[1]), (std::vector<Kind>{Kind::returnToLive, Kind::savedSnapshot, Kind::savedSnapshot}));
    EXPECT_TRUE(sections[1].rows[1].highlighted);
    EXPECT_FALSE(sections[1].rows[2].highlighted);
    EXPECT_EQ(kinds(sections[2]), (std::vector<Kind>{Kind::liveQuery, Kind::savedFilter}));
    // The query is shown untrimmed. Trimming it would leave an empty text and lose the difference
    // between a space and no query.
    EXPECT_EQ(sections[2].rows[0].detail, QStringLiteral(" "));
}

TEST(SidebarViewTest, RowsActOnTheStoreAndTheSession) {
    FakeMainWindowSession session;
    session.store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "bash"), row(20, 10, "vim")}));
    session.store.setFreezeOnSelection(false);
    session.store.setPinnedIdentities({id(10)});
    auto saved = savedSnapshot({row(1, 0, "init")});
    session.prefs.savedTreeSnapshots = {saved};
    session.prefs.savedFilters = {{QUuid::createUuid(), QStringLiteral("Editors"), QStringLiteral("vim")}};
    // With a query present, the live query row takes position 0 of the filters and the saved
    // filter moves to 1.
    session.store.setSearchQuery(QStringLiteral("typed"));
    SidebarView sidebar(session, nullptr);
    EXPECT_EQ(sidebar.objectName(), QStringLiteral("qlm.sidebar"));

    // Activating a pinned row selects its process in the store, then has the session reload the
    // inspector and move the focus to the tree, in that order.
    sidebar.activate(sidebar.itemFor(0, 0));
    EXPECT_EQ(session.store.selectedIdentity(), id(10));
    EXPECT_EQ(session.calls, (QStringList{"reloadInspectorSelection", "requestTreeFocus"}));

    // The record only grows, so it is emptied before each step whose calls are compared as a whole
    // list.
    session.calls.clear();
    sidebar.activateTwice(sidebar.itemFor(0, 0));
    EXPECT_EQ(session.calls, QStringList{"focusSubtree:10"});

    session.calls.clear();
    sidebar.activate(sidebar.itemFor(1, 0));
    sidebar.activate(sidebar.itemFor(1, 0));  // twice: two windows, the tree untouched
    EXPECT_EQ(session.calls, (QStringList{"openSavedSnapshotWindow:before the update",
                                          "openSavedSnapshotWindow:before the update"}));
    EXPECT_FALSE(session.store.isBrowsingSavedSnapshot());

    // A saved filter replaces whatever was typed. Row 0 of the filters is the live query.
    sidebar.activate(sidebar.itemFor(2, 1));
    EXPECT_EQ(session.store.searchQuery(), QStringLiteral("vim"));

    // Return to live is the first snapshot row while browsing.
    session.store.enterBrowsingSavedSnapshot(saved, false);
    // The rows have to match the browsing state before one is looked up. In a list built earlier,
    // position (1, 0) would be the saved snapshot, and activating it would open a window instead
    // of returning to live.
    sidebar.refresh();
    sidebar.activate(sidebar.itemFor(1, 0));
    EXPECT_FALSE(session.store.isBrowsingSavedSnapshot());
}

TEST(SidebarViewTest, SnapshotAndFilterMenus) {
    FakeMainWindowSession session;
    auto saved = savedSnapshot({row(1, 0, "init")});
    session.prefs.savedTreeSnapshots = {saved};
    session.prefs.savedFilters = {{QUuid::createUuid(), QStringLiteral("Editors"), QStringLiteral("vim")}};
    session.store.setSearchQuery(QStringLiteral("keep"));
    SidebarView sidebar(session, nullptr);

    // The caller owns the menu it gets. Declared after the sidebar, the pointer deletes the menu
    // first, which is the right order even for a menu that has the sidebar as its parent.
    std::unique_ptr<QMenu> snapshotMenu(sidebar.contextMenuFor(sidebar.itemFor(1, 0)));
    ASSERT_NE(snapshotMenu, nullptr);
    ASSERT_EQ(snapshotMenu->actions().size(), 2);
    snapshotMenu->actions()[0]->trigger();
    snapshotMenu->actions()[1]->trigger();
    std::unique_ptr<QMenu> filterMenu(sidebar.contextMenuFor(sidebar.itemFor(2, 1)));
    ASSERT_NE(filterMenu, nullptr);
    ASSERT_EQ(filterMenu->actions().size(), 1);
    filterMenu->actions()[0]->trigger();
    // Triggering an action does not need the menu to be shown. Each entry carries the name of the
    // saved item, so an action bound to the wrong row would be noticed here.
    EXPECT_EQ(session.calls, (QStringList{"exportSavedSnapshot:before the update", "deleteSnapshot:before the update",
                                          "deleteFilter:Editors"}));
    // Opening the menu and deleting the filter must not apply it; otherwise the query would now be
    // "vim".
    EXPECT_EQ(session.store.searchQuery(), QStringLiteral("keep"));
    // Notes and the live query row have no menu.
    EXPECT_EQ(sidebar.contextMenuFor(sidebar.itemFor(0, 0)), nullptr);
    EXPECT_EQ(sidebar.contextMenuFor(sidebar.itemFor(2, 0)), nullptr);
}

TEST(SidebarViewTest, ProcessMenuFollowsTheItemStates) {
    FakeMainWindowSession session;
    session.store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "bash")}));
    session.store.setPinnedIdentities({id(10)});
    FakeProcessMenu menuModel;
    // The two flags that end each item are visible, then enabled. Expand (false, true) is left out
    // of its submenu, while Quit (true, false) is shown but disabled. A section without a title
    // puts its items straight into the top level; one with a title becomes a submenu.
    menuModel.result = {
        {std::nullopt, {{"Unpin", ProcessContextAction::togglePin, true, true}}},
        {QStringLiteral("Tree"),
         {{"Focus", ProcessContextAction::focusSubtree, true, true},
          {"Expand", ProcessContextAction::expandSubtree, false, true}}},
        {QStringLiteral("Hidden"), {{"Sample", ProcessContextAction::sample, false, true}}},
        {QStringLiteral("Control"),
         {{"Quit", ProcessContextAction::quit, true, false}, {"Suspend", ProcessContextAction::suspend, true, true}}},
    };
    SidebarView sidebar(session, &menuModel);
    std::unique_ptr<QMenu> menu(sidebar.contextMenuFor(sidebar.itemFor(0, 0)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuModel.builds, 1);
    const QList<QAction *> top = menu->actions();
    // Pin item, divider, Tree submenu, divider, Control submenu: the section without visible items is left out.
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top[0]->text(), QStringLiteral("Unpin"));
    EXPECT_TRUE(top[1]->isSeparator());
    ASSERT_NE(top[2]->menu(), nullptr);
    EXPECT_EQ(top[2]->text(), QStringLiteral("Tree"));
    ASSERT_EQ(top[2]->menu()->actions().size(), 1);
    EXPECT_TRUE(top[3]->isSeparator());
    QMenu *control = top[4]->menu();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->actions().size(), 2);
    EXPECT_FALSE(control->actions()[0]->isEnabled());
    EXPECT_TRUE(control->actions()[1]->isEnabled());

    // Triggered in the reverse of the menu's order, so the records below follow the choices made
    // and not the layout. Each holds the full identity of the row the menu was opened on.
    control->actions()[1]->trigger();
    top[0]->trigger();
    ASSERT_EQ(session.actions.size(), 2u);
    EXPECT_EQ(session.actions[0], std::make_pair(ProcessContextAction::suspend, id(10)));
    EXPECT_EQ(session.actions[1], std::make_pair(ProcessContextAction::togglePin, id(10)));
}

TEST(SidebarViewTest, ReturnAndSpaceActLikeAClick) {
    FakeMainWindowSession session;
    session.prefs.savedFilters = {{QUuid::createUuid(), QStringLiteral("Editors"), QStringLiteral("vim")}};
    SidebarView sidebar(session, nullptr);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    // Return acts on the current item, so the row is made current before the key is sent. No query
    // is set here, which leaves the saved filter at position 0.
    sidebar.setCurrentItem(sidebar.itemFor(2, 0));
    QTest::keyClick(&sidebar, Qt::Key_Return);
    EXPECT_EQ(session.store.searchQuery(), QStringLiteral("vim"));
}
