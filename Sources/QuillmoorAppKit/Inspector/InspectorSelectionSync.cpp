#include "Inspector/InspectorSelectionSync.h"

namespace quillmoor::appkit {

void InspectorSelectionSync::update(bool paneOnScreen, const std::optional<core::ProcessIdentity> &selected) {
    if (!paneOnScreen) {
        paneOnScreen_ = false;  // nothing runs for a pane that is not shown
        return;
    }
    if (!paneOnScreen_) {
        paneOnScreen_ = true;
        lastSelected_ = selected;
        reload_();
        catchUp_();
        return;
    }
    if (selected != lastSelected_) {
        lastSelected_ = selected;
        reload_();
    }
}

}  // namespace quillmoor::appkit
