/*
 * Runs a menu action by checking it against the current state and then handing it to the part that
 * owns the work: the store, the process actions, the snapshot library, polling, the coordinator or
 * the window actions. perform() is the single entry, and expanding and collapsing branch off to
 * expandOrCollapse(), which chooses between the focused tree and the process actions.
 */
#include "Menu/AppMenuController.h"

#include <QApplication>

#include "Coordinator/AppCoordinator.h"
#include "Menu/AppMenuValidation.h"
#include "Menu/WindowMenuActions.h"
#include "Outline/ProcessOutlineView.h"

namespace quillmoor::appkit {

AppMenuController::AppMenuController(AppCoordinator &coordinator, QObject *parent)
    : QObject(parent), coordinator_(&coordinator) {}

void AppMenuController::perform(AppMenuAction action) {
    AppCoordinator *c = coordinator_.data();
    // The null test comes first because the references below are taken from the coordinator. The
    // state is read anew here, not taken from the menu's last validation.
    if (!c || !AppMenuValidation::isEnabled(action, AppMenuState::read(c))) return;
    core::ProcessStore &store = c->processStore();
    ProcessActionController &actions = c->processActions();
    SnapshotLibrary &library = c->snapshotLibrary();
    PollingController &polling = c->polling();
    // Looked up once, before the switch, so the check and the action run in the same call with no
    // return to the event loop between them. It may be empty, which the actions that need no
    // process ignore.
    const auto selected = actions.selectedSummary();
    using A = AppMenuAction;
    using Placement = WindowMenuActions::Placement;
    switch (action) {
    case A::toggleFreeze: store.setFrozen(!store.isFrozen()); return;
    case A::focusSearch: c->requestSearchFocus(); return;
    case A::exitSubtreeFocus: c->exitSubtreeFocus(); return;
    case A::saveFilter: library.saveCurrentFilter(); return;
    case A::saveSnapshot: library.saveCurrentSnapshot(); return;
    case A::exportSnapshot: library.exportCurrentTreeSnapshot(); return;
    case A::toggleSidebar: c->toggleSidebar(); return;
    case A::toggleInspector: c->setInspectorVisible(!c->inspectorVisible()); return;
    case A::togglePin: actions.togglePinSelected(); return;
    // Dereferenced without a test here, as in the other cases that pass *selected. The validation
    // must therefore refuse these actions while no process is selected; loosening it there means
    // adding a test here.
    case A::focusSubtree: actions.focusSubtree(*selected); return;
    case A::expandSubtree: expandOrCollapse(true); return;
    case A::collapseSubtree: expandOrCollapse(false); return;
    case A::copyPID: actions.copyPID(*selected); return;
    case A::revealExecutable: actions.revealExecutable(*selected); return;
    case A::sampleProcess: actions.sampleProcess(*selected); return;
    case A::quitProcess: actions.quitSelectedProcess(); return;
    case A::forceQuit: actions.sendControlSignal(core::ProcessControlSignalKind::forceTerminate, *selected); return;
    case A::suspendProcess: actions.sendControlSignal(core::ProcessControlSignalKind::suspend, *selected); return;
    case A::resumeProcess: actions.sendControlSignal(core::ProcessControlSignalKind::resume, *selected); return;
    case A::polling250: c->setPollingIntervalMs(250); return;
    case A::polling500: c->setPollingIntervalMs(500); return;
    case A::polling1000: c->setPollingIntervalMs(1000); return;
    case A::stopPolling: polling.stop(); return;
    case A::resumePolling: polling.resumeOrForcePoll(); return;
    case A::windowClose: WindowMenuActions::close(); return;
    case A::windowMinimize: WindowMenuActions::minimize(); return;
    case A::windowZoom: WindowMenuActions::zoom(); return;
    case A::windowFill: WindowMenuActions::fill(); return;
    case A::windowCenter: WindowMenuActions::center(); return;
    case A::windowPlaceLeftHalf: WindowMenuActions::place(Placement::leftHalf); return;
    case A::windowPlaceRightHalf: WindowMenuActions::place(Placement::rightHalf); return;
    case A::windowPlaceTopHalf: WindowMenuActions::place(Placement::topHalf); return;
    case A::windowPlaceBottomHalf: WindowMenuActions::place(Placement::bottomHalf); return;
    case A::windowPlaceTopLeft: WindowMenuActions::place(Placement::topLeft); return;
    case A::windowPlaceTopRight: WindowMenuActions::place(Placement::topRight); return;
    case A::windowPlaceBottomLeft: WindowMenuActions::place(Placement::bottomLeft); return;
    case A::windowPlaceBottomRight: WindowMenuActions::place(Placement::bottomRight); return;
    case A::windowToggleFullScreen: WindowMenuActions::toggleFullScreen(); return;
    // These have no operation of their own. They are listed instead of using a default, so a
    // compiler that checks enum switches can report an action added without a case.
    case A::windowRemoveFromSet:
    case A::windowMoveResizeMenu:
    case A::windowFullScreenMenu: return;
    }
}

// With the tree focused on a selected row its own keys' route opens or closes the rows at once; otherwise
// the store's expansion changes and the tree takes keyboard focus to show it.
void AppMenuController::expandOrCollapse(bool expand) {
    // With no focused widget, or one of another class, the cast gives null and the second route is
    // taken.
    auto *outline = qobject_cast<ProcessOutlineView *>(QApplication::focusWidget());
    if (outline && outline->selectionModel() && outline->selectionModel()->hasSelection()) {
        if (ProcessOutlineKeyHandling *keys = outline->keyHandler()) {
            expand ? keys->expandSubtreeOfSelectedRow() : keys->collapseSubtreeOfSelectedRow();
        }
        // Returns even when the tree has no key handler: once a focused tree has a selection, the
        // coordinator's route is not tried as well, so the change is not made twice.
        return;
    }
    AppCoordinator *c = coordinator_.data();
    if (!c) return;
    ProcessActionController &actions = c->processActions();
    const auto selected = actions.selectedSummary();
    // Tested here because this function looks up the selection itself and does not receive the one
    // perform() found.
    if (!selected) return;
    expand ? actions.expandSubtree(*selected) : actions.collapseSubtree(*selected);
}

}  // namespace quillmoor::appkit
