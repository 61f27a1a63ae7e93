// How visible the main window is, worked out from what the window system says about it.
#pragma once

#include "Instrumentation/PollingPresentationState.h"

namespace quillmoor::appkit {

struct WindowPresentationFacts {
    bool minimized = false;
    bool visible = false;
    bool active = false;   // holds the keyboard focus of the desktop
    bool exposed = false;  // some part of it is on screen

    bool operator==(const WindowPresentationFacts &) const = default;
};

// Minimised or not shown: hidden; else active; else background while any part is on screen; else hidden.
core::PollingPresentationState presentationState(const WindowPresentationFacts &facts);

}  // namespace quillmoor::appkit
