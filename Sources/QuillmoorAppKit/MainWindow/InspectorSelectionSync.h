// Keeps the inspector store in step with the pane: when the pane comes on screen it reloads the selection
// and catches up the detail tabs; while it is on screen, each change of the selected identity reloads it.
#pragma once

#include <optional>

#include "Model/ProcessIdentity.h"

namespace quillmoor::appkit {

class MainWindowSession;

class InspectorSelectionSync {
public:
    explicit InspectorSelectionSync(MainWindowSession &session) : session_(session) {}

    // Called with the current values after every announced change; `paneOnScreen` is false while the
    // inspector is hidden or the window is not shown.
    void update(bool paneOnScreen, const std::optional<core::ProcessIdentity> &selected);

private:
    MainWindowSession &session_;
    bool paneOnScreen_ = false;
    std::optional<core::ProcessIdentity> lastSelected_;
};

}  // namespace quillmoor::appkit
