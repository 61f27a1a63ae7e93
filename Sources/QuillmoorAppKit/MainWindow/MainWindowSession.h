// What the main window, its toolbar and its sidebar need of the object that owns the stores and the
// preferences (the application coordinator in the program, a fake in tests).
#pragma once

#include <QObject>

#include <cstdint>

#include "Control/ProcessContextAction.h"
#include "Instrumentation/PollingPresentationState.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {
struct AppPreferences;
struct SavedFilter;
struct SavedTreeSnapshot;
class HelperServing;
class ProcessStore;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class MainWindowSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MainWindowSession() override = default;

    // The window's process store: the same object for the whole life of the session.
    virtual core::ProcessStore &processStore() = 0;
    virtual const core::AppPreferences &preferences() const = 0;
    // None when the application runs without a helper client.
    virtual const core::HelperServing *helper() const = 0;

    // Published state; every change is announced by changed().
    virtual int64_t searchFocusToken() const = 0;
    virtual bool sidebarVisible() const = 0;
    virtual void setSidebarVisible(bool visible) = 0;
    virtual bool inspectorVisible() const = 0;
    virtual void toggleInspector() = 0;
    // While a saved snapshot is browsed: whether it carries network figures; otherwise the preference.
    virtual bool networkThroughputEnabled() const = 0;

    // Polling cadence. Paused: polling was asked for and rests while the window is out of sight.
    virtual bool isPollingPaused() const { return false; }
    virtual void setPollingIntervalMs(int64_t milliseconds) = 0;
    virtual void setPollingPresentationState(core::PollingPresentationState state) = 0;

    // Selection, focus and the inspector.
    virtual void reloadInspectorSelection() = 0;
    virtual void catchUpInspectorDetailsIfNeeded() = 0;
    virtual void requestTreeFocus() = 0;  // one more tree focus token
    virtual void focusSubtree(const core::ProcessSummary &summary) = 0;
    // Checks the action's availability again before acting.
    virtual void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) = 0;

    // Saved snapshots and filters.
    virtual void openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) = 0;
    virtual void exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) = 0;
    virtual void deleteSnapshot(const core::SavedTreeSnapshot &snapshot) = 0;
    virtual void deleteFilter(const core::SavedFilter &filter) = 0;

signals:
    // After a change of any published value above (the process store announces its own changes).
    void changed();
};

}  // namespace quillmoor::appkit
