// Every action of the application's own main-menu items, in one place, so that the menu layout, the
// controller and the validation agree and the installer can recognise its own items.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Control/ProcessContextAction.h"

namespace quillmoor::appkit {

enum class AppMenuAction : uint8_t {
    toggleFreeze,
    focusSearch,
    exitSubtreeFocus,
    saveFilter,
    saveSnapshot,
    exportSnapshot,
    toggleSidebar,
    toggleInspector,
    togglePin,
    focusSubtree,
    expandSubtree,
    collapseSubtree,
    copyPID,
    revealExecutable,
    sampleProcess,
    quitProcess,
    forceQuit,
    suspendProcess,
    resumeProcess,
    polling250,
    polling500,
    polling1000,
    stopPolling,
    resumePolling,
    windowClose,
    windowMinimize,
    windowZoom,
    windowFill,
    windowCenter,
    windowPlaceLeftHalf,
    windowPlaceRightHalf,
    windowPlaceTopHalf,
    windowPlaceBottomHalf,
    windowPlaceTopLeft,
    windowPlaceTopRight,
    windowPlaceBottomLeft,
    windowPlaceBottomRight,
    windowToggleFullScreen,
    windowRemoveFromSet,
    windowMoveResizeMenu,
    windowFullScreenMenu,
};

inline constexpr int kAppMenuActionCount = 41;

inline constexpr std::array<AppMenuAction, kAppMenuActionCount> allAppMenuActions() {
    std::array<AppMenuAction, kAppMenuActionCount> all{};
    for (int i = 0; i < kAppMenuActionCount; ++i) all[static_cast<size_t>(i)] = static_cast<AppMenuAction>(i);
    return all;
}

// The stable name an installed item carries, e.g. "quitSelectedProcess".
const char *appMenuActionName(AppMenuAction action);

// The process action behind a Process-menu item; none for the other items.
std::optional<core::ProcessContextAction> processActionOf(AppMenuAction action);

}  // namespace quillmoor::appkit
