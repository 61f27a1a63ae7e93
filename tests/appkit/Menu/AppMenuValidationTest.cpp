// Every main-menu action's rule in one table, the pin title, and a shortcut pressed after the state changed
// but before the menus were validated again.
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "../Actions/ActionTestSupport.h"
#include "Menu/AppMenuController.h"
#include "Menu/AppMenuInstaller.h"
#include "Menu/AppMenuValidation.h"

namespace quillmoor::appkit::testing {
namespace {

using A = AppMenuAction;

// The states the table's columns name; each starts from a live, idle coordinator with an own process
// selected, a window that can do everything, and changes one thing.
enum Column { base, gone, noSelection, browsing, focused, searching, blankSearch, empty, polling, zombie, noWindow, fixedSize };

// Builds the input for one table column. Each comparison with column switches a single condition
// away from the base state, so a 0 that appears only in that column can be traced to that
// condition.
AppMenuState stateFor(Column column) {
    AppMenuState s;
    // In the gone column the selection and window fields keep their base values. The zeros down
    // that column therefore show that a missing coordinator overrides everything else.
    s.coordinatorAlive = column != gone;
    s.hasLiveProcesses = column != empty;
    s.browsingSnapshot = column == browsing;
    s.hasFocusedIdentity = column == focused;
    // " bash " has text once the surrounding spaces are ignored, while the blank query is made
    // only of a space, a newline and a tab. saveFilter is expected to be 1 for the first and 0 for
    // the second.
    s.searchQuery = column == searching ? QStringLiteral(" bash ") : column == blankSearch ? QStringLiteral(" \n\t") : QString();
    s.polling = column == polling;
    // The current process is 99 and the selected row is 11, so the base case is not about a
    // process acting on itself. The two children give the subtree actions something to work on.
    core::ProcessActionContext context{.childCount = 2, .currentProcessPID = 99, .windowActivationAvailable = true};
    context.isBrowsingSnapshot = column == browsing;
    core::ProcessSummary summary = ownRow(11, 10, "editor");
    summary.executablePath = QStringLiteral("/usr/bin/editor");
    if (column == zombie) summary.status = core::ProcessStatus::zombie;
    // The callbacks give fixed answers, true and no value, so the availability depends on the
    // summary and context built here and not on the machine running the test.
    const core::ProcessTreeActionPolicy::Environment environment{
        kOwnUID, [](const core::ProcessSummary &) { return true; },
        [](const core::ProcessSummary &, const core::ProcessActionContext &) { return std::nullopt; }};
    s.selection = column == noSelection ? core::ProcessTreeActionPolicy::noSelection()
                                        : core::ProcessTreeActionPolicy::availability(summary, context, environment);
    // noWindow clears the active window and all four abilities. fixedSize keeps the window and
    // loses only resizing and full screen, which is why windowZoom stays 1 in the last column
    // while windowFill turns 0.
    const bool window = column != noWindow;
    s.hasActiveWindow = window;
    s.canMinimize = s.canZoom = window;
    s.canResize = s.canFullScreen = window && column != fixedSize;
    return s;
}

TEST(AppMenuValidationTest, EveryActionFollowsItsRule) {
    // Must match the number of Column enumerators, and the table's columns must follow their
    // order, because the loop casts the index straight to Column.
    constexpr int kColumns = 12;
    // Columns: base gone noSelection browsing focused searching blankSearch empty polling zombie noWindow fixedSize
    const struct {
        A action;
        // std::array fills missing values with 0, so a row that is one value short still compiles
        // and then expects the last column to be disabled.
        std::array<int, kColumns> enabled;
    } table[] = {
        {A::toggleFreeze,           {1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::focusSearch,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::exitSubtreeFocus,       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {A::saveFilter,             {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {A::saveSnapshot,           {1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1}},
        {A::exportSnapshot,         {1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}},
        {A::toggleSidebar,          {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::toggleInspector,        {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::togglePin,              {1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::focusSubtree,           {1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::expandSubtree,          {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::collapseSubtree,        {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::copyPID,                {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::revealExecutable,       {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::sampleProcess,          {1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1}},
        {A::quitProcess,            {1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1}},
        {A::forceQuit,              {1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1}},
        {A::suspendProcess,         {1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1}},
        {A::resumeProcess,          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // hidden while not stopped
        {A::polling250,             {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::polling500,             {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::polling1000,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::stopPolling,            {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {A::resumePolling,          {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {A::windowClose,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
        {A::windowMinimize,         {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
        {A::windowZoom,             {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
        {A::windowFill,             {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowCenter,           {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceLeftHalf,    {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceRightHalf,   {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceTopHalf,     {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceBottomHalf,  {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceTopLeft,     {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceTopRight,    {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceBottomLeft,  {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowPlaceBottomRight, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowToggleFullScreen, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowRemoveFromSet,    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {A::windowMoveResizeMenu,   {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {A::windowFullScreenMenu,   {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
    };
    // A table with fewer rows than there are actions stops here, rather than passing with an
    // action left out.
    ASSERT_EQ(std::size(table), static_cast<size_t>(kAppMenuActionCount));
    for (const auto &row : table) {
        for (int column = 0; column < kColumns; ++column) {
            // For example, exitSubtreeFocus has its only 1 at index 4, which casts to focused, so
            // isEnabled must be true for that state and false for the other eleven. The message
            // gives the column as that index.
            EXPECT_EQ(AppMenuValidation::isEnabled(row.action, stateFor(static_cast<Column>(column))), row.enabled[column] == 1)
                << appMenuActionName(row.action) << " in column " << column;
        }
    }
}

// The state has no selection set up, so the title is shown to depend on selectedIsPinned alone,
// which starts out false.
TEST(AppMenuValidationTest, PinTitleFollowsThePinOfTheSelection) {
    AppMenuState state;
    EXPECT_EQ(AppMenuValidation::pinTitle(state), l10n("processMenu.pin"));
    state.selectedIsPinned = true;
    EXPECT_EQ(AppMenuValidation::pinTitle(state), l10n("processMenu.unpin"));
}

class AppMenuShortcutTest : public ActionFixture {};

// Validation runs one turn of the event loop after a change; a key pressed in between is checked again by
// its handler and obeys the new state.
TEST_F(AppMenuShortcutTest, AShortcutFiredAfterTheStateChangedObeysTheRule) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor")});
    // Pinning and force quit act on the selected process, so without a selection both items would
    // be disabled from the start.
    c.selectProcess(id(11));
    QMainWindow window;
    AppMenuInstaller &menus = installAppMenus(window, c);
    window.show();
    window.activateWindow();
    // A window shortcut fires only in the active window. If activation fails, the test stops here,
    // because the key press would then do nothing for an unrelated reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAction *pin = menus.action(A::togglePin);
    QAction *forceQuit = menus.action(A::forceQuit);
    ASSERT_TRUE(pin->isEnabled() && forceQuit->isEnabled());

    // Browsing a saved snapshot disables pins and signals; the items still read enabled until validation.
    c.snapshotLibrary().browseSnapshot({QUuid::createUuid(), QStringLiteral("s"), clock.now(),
                      {ownRow(1, 0, "init"), ownRow(11, 1, "editor")}});
    // No event loop turn has run since browsing began, so the item must still be enabled. If it
    // were already disabled, Qt would swallow the key and the handler's own check would never be
    // reached.
    ASSERT_TRUE(pin->isEnabled());
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    // trigger() goes through the same handler path without depending on a key, so the second
    // action tests the recheck as well.
    forceQuit->trigger();
    // Runs whatever the handlers might have posted. Otherwise the empty results below could only
    // mean that the work was still waiting.
    executor->runPosted();
    // Three separate effects are ruled out: a pin, an alert shown to the user and something sent
    // to a process.
    EXPECT_TRUE(c.processStore().pinnedIdentities().empty());
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_TRUE(sent.empty());

    // Once validated the items show it; back on the live tree the same key pins.
    QCoreApplication::processEvents();
    // The turn of the event loop just above let validation run, so the items now agree with the
    // state that the handlers had already obeyed.
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_FALSE(forceQuit->isEnabled());
    c.snapshotLibrary().exitSnapshotBrowse();
    QCoreApplication::processEvents();
    // Leaving the snapshot brings back the live tree with process 11 still selected, so the same
    // key now has a target.
    ASSERT_TRUE(pin->isEnabled());
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(c.processStore().pinnedIdentities().contains(id(11)));
    QCoreApplication::processEvents();
    // The title is refreshed by validation and not by the pin itself, so another turn of the loop
    // has to pass before it reads as unpin.
    EXPECT_EQ(pin->text(), l10n("processMenu.unpin"));
}

}  // namespace
}  // namespace quillmoor::appkit::testing
