// A main-window session for tests: real process store and preferences, every call recorded in order.
#pragma once

#include <QStringList>

#include "MainWindow/MainWindowSession.h"
#include "MainWindow/ProcessMenuModel.h"
#include "Helper/HelperServing.h"
#include "Persistence/AppPreferences.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit::testing {

// Stands in for the session behind the main window, so a test can set what the window reads and
// see what it asks for. Getters answer from public fields or fixed values, and most commands add
// their name and argument to one ordered list. Changing the sidebar, the inspector or the polling
// interval also updates the state and then emits the change signal, as a listening window needs.
// Other commands are only recorded or ignored, so nothing is opened, exported or deleted.
class FakeMainWindowSession final : public MainWindowSession {
public:
    // Selections go straight into this store, so a test checks them here and not in the call list.
    core::ProcessStore store;
    core::AppPreferences prefs;
    int64_t focusToken = 0;
    bool sidebarShown = true;
    bool inspectorShown = true;
    bool networkEnabled = false;
    // Entries read "name" or "name:argument". A bool is written as a number, so showing the
    // sidebar gives "setSidebarVisible:1".
    QStringList calls;
    // Kept apart from the call list, so its order relative to other calls is not known.
    std::vector<core::PollingPresentationState> reportedStates;
    // Holds the full identity, because the matching text entry has only the pid and can't tell a
    // reused pid apart.
    std::vector<std::pair<core::ProcessContextAction, core::ProcessIdentity>> actions;

    core::ProcessStore &processStore() override { return store; }
    const core::AppPreferences &preferences() const override { return prefs; }
    const core::HelperServing *helper() const override { return nullptr; }
    int64_t searchFocusToken() const override { return focusToken; }
    bool sidebarVisible() const override { return sidebarShown; }
    void setSidebarVisible(bool visible) override {
        calls << QStringLiteral("setSidebarVisible:%1").arg(visible);
        // Set before the signal, so a slot that reads the visibility back gets the new value. The
        // signal goes out even when the value is the same.
        sidebarShown = visible;
        emit changed();
    }
    bool inspectorVisible() const override { return inspectorShown; }
    void toggleInspector() override {
        calls << QStringLiteral("toggleInspector");
        inspectorShown = !inspectorShown;
        emit changed();
    }
    bool networkThroughputEnabled() const override { return networkEnabled; }
    // Written directly by a test; nothing is emitted, so a window that should notice needs a
    // signal from elsewhere.
    bool pollingPaused = false;
    bool isPollingPaused() const override { return pollingPaused; }
    void setPollingIntervalMs(int64_t ms) override {
        calls << QStringLiteral("setPollingIntervalMs:%1").arg(ms);
        // The interval lives in the preferences, so it is read back through them.
        prefs.pollingIntervalMs = ms;
        emit changed();
    }
    void setPollingPresentationState(core::PollingPresentationState state) override {
        reportedStates.push_back(state);
    }
    void reloadInspectorSelection() override { calls << QStringLiteral("reloadInspectorSelection"); }
    void catchUpInspectorDetailsIfNeeded() override { calls << QStringLiteral("catchUpInspectorDetailsIfNeeded"); }
    void requestTreeFocus() override { calls << QStringLiteral("requestTreeFocus"); }
    void focusSubtree(const core::ProcessSummary &summary) override {
        calls << QStringLiteral("focusSubtree:%1").arg(summary.identity.pid);
    }
    void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) override {
        // The action is written as its enum number, so reordering the enum changes this text; the
        // typed list below does not depend on that.
        calls << QStringLiteral("performProcessAction:%1:%2").arg(static_cast<int>(action)).arg(summary.identity.pid);
        actions.emplace_back(action, summary.identity);
    }
    void openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) override {
        calls << QStringLiteral("openSavedSnapshotWindow:") + snapshot.name;
    }
    void exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) override {
        calls << QStringLiteral("exportSavedSnapshot:") + snapshot.name;
    }
    void deleteSnapshot(const core::SavedTreeSnapshot &snapshot) override {
        // Only the request is noted. The entry has the name alone, so two snapshots with the same
        // name look alike here.
        calls << QStringLiteral("deleteSnapshot:") + snapshot.name;
    }
    void deleteFilter(const core::SavedFilter &filter) override {
        calls << QStringLiteral("deleteFilter:") + filter.name;
    }

    // The tree's part: the window hands it on to the tree it is given and never asks itself.
    int treeFocusToken() const override { return 0; }
    bool zebraStriping() const override { return false; }
    bool activityGutter() const override { return false; }
    bool showSubprocessCount() const override { return false; }
    QStringList processColumnOrder() const override { return {}; }
    QStringList hiddenProcessColumns() const override { return {}; }
    // Passes an empty selection on as well, and neither records a call nor emits the change
    // signal.
    void selectProcess(std::optional<core::ProcessIdentity> identity) override { store.select(identity); }
    void exitSubtreeFocus() override { calls << QStringLiteral("exitSubtreeFocus"); }
    core::ProcessActionContext processActionContext(const core::ProcessSummary &) const override { return {}; }
    void setProcessColumnOrder(const QStringList &) override {}
    void toggleProcessColumnVisibility(const QString &) override {}
    void resetProcessColumns() override {}

    // Use this instead of writing the field when the window should react, since only this way
    // emits the signal.
    void setFocusToken(int64_t token) {
        focusToken = token;
        emit changed();
    }
};

// A context menu with one untitled section and titled ones, as the real builder gives.
class FakeProcessMenu final : public ProcessMenuModel {
public:
    // Fill this before a menu is asked for. Every process gets the same sections, and they are
    // returned as a copy, so later edits don't reach a menu already handed out.
    std::vector<ProcessMenuSection> result;
    // Counts how often the sections were asked for; mutable because the method that raises it is
    // const.
    mutable int builds = 0;
    std::vector<ProcessMenuSection> sections(const core::ProcessSummary &) const override {
        ++builds;
        return result;
    }
};

}  // namespace quillmoor::appkit::testing
