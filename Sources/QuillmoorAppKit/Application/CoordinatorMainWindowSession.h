// The main window's view of the application coordinator: its published state and operations.
#pragma once

#include "MainWindow/MainWindowSession.h"

namespace quillmoor::appkit {

class AppCoordinator;

class CoordinatorMainWindowSession final : public MainWindowSession {
    Q_OBJECT
public:
    // The coordinator must outlive the session.
    explicit CoordinatorMainWindowSession(AppCoordinator &coordinator, QObject *parent = nullptr);

    core::ProcessStore &processStore() override;
    const core::AppPreferences &preferences() const override;
    const core::HelperServing *helper() const override;

    int64_t searchFocusToken() const override;
    bool sidebarVisible() const override;
    void setSidebarVisible(bool visible) override;
    bool inspectorVisible() const override;
    // Showing the inspector catches its detail tabs up at once (the coordinator's refresh loop does).
    void toggleInspector() override;
    bool networkThroughputEnabled() const override;

    bool isPollingPaused() const override;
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
};

}  // namespace quillmoor::appkit
