// What the main window, its toolbar and its sidebar need of the object that owns the stores and the
// preferences (the application coordinator in the program, a fake in tests). The window hosts the process
// tree, so its session is the tree's session too.
#pragma once

#include <cstdint>

#include "Instrumentation/PollingPresentationState.h"
#include "Outline/ProcessTreeSession.h"

namespace quillmoor::core {
struct AppPreferences;
struct SavedFilter;
struct SavedTreeSnapshot;
class HelperServing;
class ProcessStore;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class MainWindowSession : public ProcessTreeSession {
    Q_OBJECT
public:
    using ProcessTreeSession::ProcessTreeSession;
    ~MainWindowSession() override = default;

    // The window's process store: the same object for the whole life of the session.
    virtual core::ProcessStore &processStore() = 0;
    virtual const core::AppPreferences &preferences() const = 0;
    // None when the application runs without a helper client.
    virtual const core::HelperServing *helper() const = 0;

    // Published state; every change is announced by changed().
    virtual int64_t searchFocusToken() const = 0;
    // Whether the newest search-focus request leaves the field's text unselected (a request that brings no
    // text of its own), so that typing goes on from what is there.
    virtual bool searchFocusKeepsText() const { return false; }
    virtual bool sidebarVisible() const = 0;
    virtual void setSidebarVisible(bool visible) = 0;
    virtual bool inspectorVisible() const = 0;
    virtual void toggleInspector() = 0;

    // Polling cadence. Paused: polling was asked for and rests while the window is out of sight.
    virtual bool isPollingPaused() const { return false; }
    virtual void setPollingIntervalMs(int64_t milliseconds) = 0;
    virtual void setPollingPresentationState(core::PollingPresentationState state) = 0;

    // Selection, focus and the inspector.
    // The user pressed a key or a button in the window, or in a menu over it: the keyboard is where they put
    // it, and a move of the program's own that is still to come (the tree's, once it has rows) is dropped.
    virtual void userPlacedKeyboard() {}
    virtual void reloadInspectorSelection() = 0;
    virtual void catchUpInspectorDetailsIfNeeded() = 0;
    virtual void focusSubtree(const core::ProcessSummary &summary) = 0;

    // Saved snapshots and filters.
    virtual void openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) = 0;
    virtual void exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) = 0;
    virtual void deleteSnapshot(const core::SavedTreeSnapshot &snapshot) = 0;
    virtual void deleteFilter(const core::SavedFilter &filter) = 0;

signals:
    // After a change of any published value above (the tree's values announce themselves by sessionChanged(),
    // the process store its own changes).
    void changed();
};

}  // namespace quillmoor::appkit
