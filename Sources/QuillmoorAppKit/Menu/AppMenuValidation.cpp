/*
 * Decides which menu items are enabled in two steps. A snapshot of the coordinator, its store and
 * the active window is read into AppMenuState, and isEnabled() then answers for each action from
 * that snapshot alone. A snapshot goes stale as soon as the selection, polling or active window
 * changes, so it has to be read again for each validation.
 */
#include "Menu/AppMenuValidation.h"

#include "Control/ProcessTreeActionPolicy.h"
#include "Coordinator/AppCoordinator.h"
#include "Localization/CoreL10n.h"
#include "Menu/WindowMenuActions.h"

namespace quillmoor::appkit {

AppMenuState AppMenuState::read(const AppCoordinator *coordinator) {
    AppMenuState state;
    // Set before the null check, so a state without a coordinator still holds a proper
    // no-selection availability.
    state.selection = core::ProcessTreeActionPolicy::noSelection();
    if (!coordinator) return state;
    const core::ProcessStore &store = coordinator->processStore();
    state.coordinatorAlive = true;
    state.browsingSnapshot = store.isBrowsingSavedSnapshot();
    state.hasFocusedIdentity = store.focusedIdentity().has_value();
    state.searchQuery = store.searchQuery();
    state.hasLiveProcesses = store.hasLiveProcesses();
    state.polling = coordinator->polling().isRequested();
    // The first test guards the dereference: with nothing selected the result is false.
    state.selectedIsPinned = store.selectedIdentity() && store.pinnedIdentities().contains(*store.selectedIdentity());
    state.selection = coordinator->processActions().availabilityForSelectedProcess();
    state.hasActiveWindow = WindowMenuActions::hasActiveWindow();
    state.canMinimize = WindowMenuActions::canMinimize();
    state.canZoom = WindowMenuActions::canZoom();
    state.canResize = WindowMenuActions::canResize();
    state.canFullScreen = WindowMenuActions::canFullScreen();
    return state;
}

namespace AppMenuValidation {

bool isEnabled(AppMenuAction action, const AppMenuState &s) {
    if (!s.coordinatorAlive) return false;
    // Process actions are settled here by the selection's availability and never reach the switch
    // below.
    if (const auto process = processActionOf(action)) return s.selection.isEnabled(*process);
    using A = AppMenuAction;
    switch (action) {
    case A::toggleFreeze: return !s.browsingSnapshot;
    case A::exitSubtreeFocus: return s.hasFocusedIdentity;
    // A query of only spaces counts as empty, so there is nothing to save.
    case A::saveFilter: return !s.searchQuery.trimmed().isEmpty();
    case A::saveSnapshot: return s.hasLiveProcesses && !s.browsingSnapshot;
    // Unlike saving, export stays available while a saved snapshot is browsed.
    case A::exportSnapshot: return s.hasLiveProcesses || s.browsingSnapshot;
    case A::stopPolling: return s.polling;
    case A::windowClose:
    // The submenu opens for any active window, even a fixed-size one whose full screen item inside
    // is disabled.
    case A::windowFullScreenMenu: return s.hasActiveWindow;
    case A::windowMinimize: return s.canMinimize;
    case A::windowZoom: return s.canZoom;
    case A::windowFill:
    case A::windowCenter:
    case A::windowPlaceLeftHalf:
    case A::windowPlaceRightHalf:
    case A::windowPlaceTopHalf:
    case A::windowPlaceBottomHalf:
    case A::windowPlaceTopLeft:
    case A::windowPlaceTopRight:
    case A::windowPlaceBottomLeft:
    case A::windowPlaceBottomRight:
    case A::windowMoveResizeMenu: return s.canResize;
    case A::windowToggleFullScreen: return s.canFullScreen;
    case A::windowRemoveFromSet: return false;
    // An action added without a case of its own lands here and is enabled whenever the coordinator
    // exists.
    default: return true;  // search, sidebar, inspector, the intervals, resume polling
    }
}

// With no selection selectedIsPinned is false, so the title falls back to "pin".
QString pinTitle(const AppMenuState &state, const QLocale &locale) {
    return core::CoreL10n::string(QString::fromLatin1(state.selectedIsPinned ? "processMenu.unpin" : "processMenu.pin"),
                                  locale);
}

}  // namespace AppMenuValidation
}  // namespace quillmoor::appkit
