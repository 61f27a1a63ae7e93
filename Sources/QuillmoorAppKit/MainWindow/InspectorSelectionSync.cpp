/*
 * Remembers the last pane state and selection, so that repeated updates with the same values
 * reload nothing.
 */
#include "MainWindow/InspectorSelectionSync.h"

#include "MainWindow/MainWindowSession.h"

namespace quillmoor::appkit {

void InspectorSelectionSync::update(bool paneOnScreen, const std::optional<core::ProcessIdentity> &selected) {
    if (!paneOnScreen) {
        paneOnScreen_ = false;  // nothing runs for a pane that is not shown
        return;
    }
    if (!paneOnScreen_) {
        paneOnScreen_ = true;
        // Recorded with the first reload, so the next update with the same selection does not load
        // it again.
        lastSelected_ = selected;
        session_.reloadInspectorSelection();
        session_.catchUpInspectorDetailsIfNeeded();
        return;
    }
    if (selected != lastSelected_) {
        lastSelected_ = selected;
        session_.reloadInspectorSelection();
    }
}

}  // namespace quillmoor::appkit
