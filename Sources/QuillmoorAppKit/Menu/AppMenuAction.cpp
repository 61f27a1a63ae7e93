/*
 * Ties the menu actions to their stable names and to the process actions behind some of them. The
 * names sit in a table indexed by the enumerator's value, while the process actions come from an
 * explicit switch, so a new action has to be considered in both places.
 */
#include "Menu/AppMenuAction.h"

namespace quillmoor::appkit {
namespace {

// Must follow the order of AppMenuAction exactly: quitProcess has the value 15 and so finds
// "quitSelectedProcess" at index 15. Some names differ from their enumerators, so compare
// positions, not spelling. A missing last entry would still compile and leave a null pointer.
constexpr std::array<const char *, kAppMenuActionCount> kNames = {
    "toggleFreeze",         "focusSearch",          "exitSubtreeFocus",      "saveFilter",
    "saveSnapshot",         "exportSnapshot",       "toggleSidebar",         "toggleInspector",
    "togglePinSelected",    "focusSubtree",         "expandSubtree",         "collapseSubtree",
    "copyPID",              "revealExecutable",     "sampleProcess",         "quitSelectedProcess",
    "forceQuit",            "suspendProcess",       "resumeProcess",         "setPolling250",
    "setPolling500",        "setPolling1000",       "stopPolling",           "resumePolling",
    "windowClose",          "windowMinimize",       "windowZoom",            "windowFill",
    "windowCenter",         "windowPlaceLeftHalf",  "windowPlaceRightHalf",  "windowPlaceTopHalf",
    "windowPlaceBottomHalf", "windowPlaceTopLeft",  "windowPlaceTopRight",   "windowPlaceBottomLeft",
    "windowPlaceBottomRight", "windowToggleFullScreen", "windowRemoveFromSet", "windowMoveResizeMenu",
    "windowFullScreenMenu",
};

}  // namespace

const char *appMenuActionName(AppMenuAction action) { return kNames[static_cast<size_t>(action)]; }

std::optional<core::ProcessContextAction> processActionOf(AppMenuAction action) {
    using P = core::ProcessContextAction;
    switch (action) {
    case AppMenuAction::togglePin: return P::togglePin;
    case AppMenuAction::focusSubtree: return P::focusSubtree;
    case AppMenuAction::expandSubtree: return P::expandSubtree;
    case AppMenuAction::collapseSubtree: return P::collapseSubtree;
    case AppMenuAction::copyPID: return P::copyPID;
    case AppMenuAction::revealExecutable: return P::revealExecutable;
    case AppMenuAction::sampleProcess: return P::sample;
    case AppMenuAction::quitProcess: return P::quit;
    case AppMenuAction::forceQuit: return P::forceQuit;
    case AppMenuAction::suspendProcess: return P::suspend;
    case AppMenuAction::resumeProcess: return P::resume;
    // Because of this default the compiler does not point out a new process action without a case;
    // it would simply answer none.
    default: return std::nullopt;
    }
}

}  // namespace quillmoor::appkit
