/*
 * Lets the main window work against the application coordinator through the `MainWindowSession`
 * interface. Reads and requests go straight to the coordinator and no value is cached here, so the
 * window sees the coordinator's present state on each read. News travels the other way: the
 * coordinator's signals are merged into the one `changed` signal. The coordinator is held by
 * reference and must outlive the calls made through this object.
 */
#include "Application/CoordinatorMainWindowSession.h"

#include "Coordinator/AppCoordinator.h"

namespace quillmoor::appkit {

CoordinatorMainWindowSession::CoordinatorMainWindowSession(AppCoordinator &coordinator, QObject *parent)
    : MainWindowSession(parent), coordinator_(coordinator) {
    // Every published value the window reads; the store announces its own changes.
    for (auto signal : {&AppCoordinator::preferencesChanged, &AppCoordinator::sidebarVisibleChanged,
                        &AppCoordinator::inspectorVisibleChanged, &AppCoordinator::searchFocusTokenChanged,
                        &AppCoordinator::pollingPresentationStateChanged, &AppCoordinator::isPollingChanged}) {
        // Signal chained to signal: whichever value moved, listeners get the same `changed` and
        // have to read again what they show. The list above deduces one type, so a signal with
        // another signature needs its own connect.
        connect(&coordinator_, signal, this, &MainWindowSession::changed);
    }
    // Apart from the list because this signal belongs to `ProcessTreeSession`, which makes its
    // member pointer a different type.
    connect(&coordinator_, &ProcessTreeSession::sessionChanged, this, &MainWindowSession::changed);
}

core::ProcessStore &CoordinatorMainWindowSession::processStore() { return coordinator_.processStore(); }
const core::AppPreferences &CoordinatorMainWindowSession::preferences() const { return coordinator_.preferences(); }
const core::HelperServing *CoordinatorMainWindowSession::helper() const { return coordinator_.helper(); }

int64_t CoordinatorMainWindowSession::searchFocusToken() const { return coordinator_.searchFocusToken(); }
bool CoordinatorMainWindowSession::sidebarVisible() const { return coordinator_.sidebarVisible(); }
// Emits nothing itself: the window hears of the new state through the coordinator's
// `sidebarVisibleChanged`.
void CoordinatorMainWindowSession::setSidebarVisible(bool visible) { coordinator_.setSidebarVisible(visible); }
bool CoordinatorMainWindowSession::inspectorVisible() const { return coordinator_.inspectorVisible(); }

void CoordinatorMainWindowSession::toggleInspector() {
    // Flips the coordinator's present value, not one remembered here, so a change made elsewhere
    // in between counts: visible now means hidden next.
    coordinator_.setInspectorVisible(!coordinator_.inspectorVisible());
}

bool CoordinatorMainWindowSession::networkThroughputEnabled() const { return coordinator_.networkThroughputEnabled(); }

bool CoordinatorMainWindowSession::isPollingPaused() const { return coordinator_.isPollingPaused(); }

void CoordinatorMainWindowSession::setPollingIntervalMs(int64_t milliseconds) {
    coordinator_.setPollingIntervalMs(milliseconds);
}
void CoordinatorMainWindowSession::setPollingPresentationState(core::PollingPresentationState state) {
    coordinator_.setPollingPresentationState(state);
}

void CoordinatorMainWindowSession::reloadInspectorSelection() { coordinator_.reloadInspectorSelection(); }

void CoordinatorMainWindowSession::catchUpInspectorDetailsIfNeeded() {
    coordinator_.catchUpInspectorDetailsIfNeeded();
}

void CoordinatorMainWindowSession::requestTreeFocus() { coordinator_.requestTreeFocus(); }
void CoordinatorMainWindowSession::focusSubtree(const core::ProcessSummary &summary) {
    coordinator_.focusSubtree(summary);
}
void CoordinatorMainWindowSession::performProcessAction(core::ProcessContextAction action,
                                                        const core::ProcessSummary &summary) {
    // The same coordinator call that `CoordinatorActionTarget` makes for outside requests, so both
    // routes meet the same checks.
    coordinator_.performProcessAction(action, summary);
}

void CoordinatorMainWindowSession::openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) {
    coordinator_.openSavedSnapshotWindow(snapshot);
}
void CoordinatorMainWindowSession::exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) {
    coordinator_.exportSavedSnapshot(snapshot);
}
void CoordinatorMainWindowSession::deleteSnapshot(const core::SavedTreeSnapshot &snapshot) {
    coordinator_.deleteSnapshot(snapshot);
}
void CoordinatorMainWindowSession::deleteFilter(const core::SavedFilter &filter) { coordinator_.deleteFilter(filter); }

}  // namespace quillmoor::appkit
