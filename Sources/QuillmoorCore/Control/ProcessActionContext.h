// The facts about a process in one window that the action policy needs besides its summary.
#pragma once

#include <cstdint>

#include "Control/HelperReachability.h"

namespace quillmoor::core {

struct ProcessActionContext {
    bool isPinned = false;
    bool isBrowsingSnapshot = false;
    bool isSubtreeFocusedOnProcess = false;
    int childCount = 0;
    int32_t currentProcessPID = 0;
    HelperReachability helperReachability;
    // A window of a process can be brought forward from this window (X11 with an EWMH window manager).
    bool windowActivationAvailable = false;

    bool operator==(const ProcessActionContext &) const = default;
};

}  // namespace quillmoor::core
