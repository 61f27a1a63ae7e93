// Keeps the inspector store in step with the pane: when the pane comes on screen it reloads the selection
// and catches up the detail tabs; while it is on screen, each change of the selected identity reloads it.
#pragma once

#include <functional>
#include <optional>

#include "Model/ProcessIdentity.h"

namespace quillmoor::appkit {

class InspectorSelectionSync {
public:
    // `session` offers reloadInspectorSelection() and catchUpInspectorDetailsIfNeeded() and outlives the
    // sync; any session that does serves, so the inspector does not depend on the window that holds it.
    template <class Session>
    explicit InspectorSelectionSync(Session &session)
        : reload_([&session] { session.reloadInspectorSelection(); }),
          catchUp_([&session] { session.catchUpInspectorDetailsIfNeeded(); }) {}

    // Called with the current values after every announced change; `paneOnScreen` is false while the
    // inspector is hidden or the window is not shown.
    void update(bool paneOnScreen, const std::optional<core::ProcessIdentity> &selected);

private:
    std::function<void()> reload_;
    std::function<void()> catchUp_;
    bool paneOnScreen_ = false;
    std::optional<core::ProcessIdentity> lastSelected_;
};

}  // namespace quillmoor::appkit
