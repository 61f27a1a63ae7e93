// The main window's view of the application coordinator: its published state and operations, with the
// inspector catch-up that needs the inspector's own store.
#pragma once

#include "MainWindow/MainWindowSession.h"

namespace quillmoor::core {
class InspectorStore;
}

namespace quillmoor::appkit {

class AppCoordinator;

class CoordinatorMainWindowSession final : public MainWindowSession {
    Q_OBJECT
public:
    // Both must outlive the session; `inspector` may be null (no detail tabs to catch up).
    CoordinatorMainWindowSession(AppCoordinator &coordinator, core::InspectorStore *inspector,
                                 QObject *parent = nullptr);

    core::ProcessStore &processStore() override;
    const core::AppPreferences &preferences() const override;
    const core::HelperServing *helper() const override;

    int64_t searchFocusToken() const override;
    bool sidebarVisible() const override;
    void setSidebarVisible(bool visible) override;
    bool inspectorVisible() const override;
    // Showing the inspector catches its detail tabs up at once; hiding refreshes nothing.
    void toggleInspector() override;
    bool networkThroughputEnabled() const override;

    void setPollingIntervalMs(int64_t milliseconds) override;
    void setPollingPresentationState(core::PollingPresentationState state) override;

    void reloadInspectorSelection() override;
    // Refreshes the detail tabs of the selected process once, when the inspector shows a refreshable one.
    void catchUpInspectorDetailsIfNeeded() override;
    void requestTreeFocus() override;
    void focusSubtree(const core::ProcessSummary &summary) override;
    void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) override;

    void openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) override;
    void exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) override;
    void deleteSnapshot(const core::SavedTreeSnapshot &snapshot) override;
    void deleteFilter(const core::SavedFilter &filter) override;

private:
    AppCoordinator &coordinator_;
    core::InspectorStore *inspector_;
};

}  // namespace quillmoor::appkit
