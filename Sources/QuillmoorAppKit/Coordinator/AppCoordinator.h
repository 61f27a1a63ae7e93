// The main window's coordinator: owns the process store, the user's preferences and the polling loop, and
// is the session of the main window (with its process tree), of the settings window and of the welcome
// sheet, and the target of requests from outside. Lives on the GUI thread; only the polling thread runs
// elsewhere.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Bridge/TelemetryProviding.h"
#include "Control/ProcessActionAvailability.h"
#include "Control/ProcessControlSignalKind.h"
#include "Coordinator/PinPruner.h"
#include "Coordinator/PollingController.h"
#include "Coordinator/PreferencesEditing.h"
#include "Actions/ProcessActionController.h"
#include "Coordinator/SnapshotLibrary.h"
#include "Actions/ProcessActionServices.h"
#include "Coordinator/SnapshotWindowRequest.h"
#include "Diagnostics/AppCoordinatorSnapshot.h"
#include "Diagnostics/AppDiagnosticsReport.h"
#include "Inspection/InspectorStore.h"
#include "Inspector/InspectorRefreshLoop.h"
#include "Instrumentation/PollPhaseTiming.h"
#include "Instrumentation/PollingPresentationState.h"
#include "MainWindow/MainWindowSession.h"
#include "Persistence/PreferencesStoring.h"
#include "Settings/SettingsSession.h"
#include "Shell/ExternalActionTarget.h"
#include "Store/ProcessStore.h"
#include "Tokens/QlmDensity.h"
#include "Welcome/WelcomeSession.h"

namespace quillmoor::core {
class HelperServing;
class InspectorQuerying;
class WallClock;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class AlertPresenter;
class GuiExecutor;
class InspectorLoopTimer;
class PollSleeper;
class RecentDocuments;
class SnapshotExportPanel;

// The platform seams of the coordinator; each left empty gets its production form.
struct AppCoordinatorServices {
    std::shared_ptr<PollSleeper> sleeper;
    std::shared_ptr<GuiExecutor> executor;  // production: queued calls on the coordinator
    std::shared_ptr<AlertPresenter> alerts;
    std::shared_ptr<SnapshotExportPanel> exportPanel;
    std::shared_ptr<RecentDocuments> recentDocuments;
    const core::WallClock *clock = nullptr;
    std::function<bool()> isUITestActive;
    ProcessActionServices processActions;
    // Where the inspector's queries run (empty: the shared worker pool) and the timer of its detail refresh.
    core::InspectorStore::Executor inspectorExecutor;
    std::function<std::unique_ptr<InspectorLoopTimer>()> makeInspectorTimer;
    // The helper's own diagnostics text, answered later on the GUI thread (empty: a line saying that this
    // run has no helper client; the application gives the helper client's report, gathered off the GUI
    // thread within its time-out).
    std::function<void(std::function<void(QString)>)> helperDiagnostics;
};

class AppCoordinator final : public MainWindowSession,
                             public SettingsSession,
                             public ExternalActionTarget,
                             public WelcomeSession,
                             private PreferencesEditing,
                             private InspectorRefreshSource {
    Q_OBJECT

public:
    // The tree is ready only after a second poll: it is asked for as soon as the first has landed.
    static constexpr std::chrono::milliseconds kWarmupDelay = PollingController::kWarmupDelay;

    // Starts no thread. `querier` answers the inspector; `helper` may be null and must outlive the coordinator.
    AppCoordinator(std::shared_ptr<core::TelemetryProviding> telemetry, std::shared_ptr<core::InspectorQuerying> querier,
                   core::HelperServing *helper, std::shared_ptr<core::PreferencesStoring> preferencesStore,
                   AppCoordinatorServices services = {}, QObject *parent = nullptr);
    // Stops the polling thread and waits for a poll under way.
    ~AppCoordinator() override;

    // Owned state
    core::ProcessStore &processStore() override { return *processStore_; }
    const core::ProcessStore &processStore() const { return *processStore_; }
    core::PreferencesStoring &preferencesStore() { return *preferencesStore_; }
    core::InspectorStore &inspectorStore() { return *inspectorStore_; }
    const InspectorRefreshLoop &inspectorRefreshLoop() const { return *inspectorLoop_; }
    core::HelperServing *helper() const override { return helper_; }
    core::TelemetryProviding &telemetry() const { return *telemetry_; }

    // Published state
    const core::AppPreferences &preferences() const override { return preferences_; }
    // Every assignment refreshes the cadence and the store's freeze-on-selection switch; it does not save.
    void setPreferences(const core::AppPreferences &preferences) override;
    void savePreferences(const core::AppPreferences &preferences) override { preferencesStore_->save(preferences); }
    bool freezeOnSelection() const override { return preferences_.freezeOnSelection; }
    // The store's switch only; the next preference write sets it from the record again.
    void setFreezeOnSelection(bool on) override { processStore_->setFreezeOnSelection(on); }
    core::NetworkThroughputStatus networkThroughputStatus() const override {
        return processStore_->networkThroughputStatus();
    }
    bool sidebarVisible() const override { return sidebarVisible_; }
    void setSidebarVisible(bool visible) override;
    bool inspectorVisible() const override { return inspectorVisible_; }
    // Showing the inspector catches its detail tabs up at once; hiding stops their refresh.
    void setInspectorVisible(bool visible);
    void toggleInspector() override { setInspectorVisible(!inspectorVisible_); }
    // Whether the pane is on screen now (a narrow window may fold it away while it is meant to be shown).
    void setInspectorPaneOnScreen(bool onScreen);
    int64_t searchFocusToken() const override { return searchFocusToken_; }
    bool searchFocusKeepsText() const override { return searchFocusKeepsText_; }
    bool showWelcome() const { return showWelcome_; }

    // Small actions and preference writes
    void toggleSidebar() { setSidebarVisible(!sidebarVisible_); }
    void requestSearchFocus() override { requestSearchFocus(false); }
    void requestSearchFocusKeepingText() override { requestSearchFocus(true); }
    void showWelcomeTour() override;
    // Asks whoever shows the settings window to bring it forward.
    void requestSettingsWindow() { emit settingsWindowRequested(); }
    bool isUITestActive() const { return services_.isUITestActive(); }
    void completeOnboarding() override;
    // Takes the welcome sheet down without completing the tour: it comes back at the next start.
    void dismissWelcome() { setShowWelcome(false); }
    void resetOnboarding() override;
    void persistPinnedProcesses();
    void setNetworkThroughputEnabled(bool enabled) override;

    // Polling and cadence
    // Whether polling was asked for, start and stop, the cadence in force and the window's presentation.
    PollingController &polling() { return *polling_; }
    const PollingController &polling() const { return *polling_; }
    // Polling was asked for but rests: the pause preference holds it while the window is out of sight.
    bool isPollingPaused() const override { return polling_->isPaused(); }
    void setPollingPresentationState(core::PollingPresentationState state) override {
        polling_->setPresentationState(state);
    }
    // Open once the tree has its first rows, and while none can come: polling stopped after the start-up
    // asked for it, or the last poll failed.
    const LiveTreeGate &liveTreeGate() const override { return liveTreeGate_; }
    // Polling was stopped after the start-up asked for it (the user's stop, or the main window gone).
    bool isPollingStopped() const override;
    // Why the tree has no rows to export, for the user or a caller.
    QString whyTreeHasNoRows() const override;
    // Stored clamped to 250 ms ... 1 h, then polling (re)starts.
    void setPollingIntervalMs(int64_t intervalMs) override;
    // Stored at least 500 ms and saved; the detail refresh restarts with it.
    void setInspectorRefreshIntervalMs(int64_t intervalMs) override;

    // Inspector upkeep
    void reloadInspectorSelection() override;
    // The keyboard is where the user put it: a tree focus still to be given is dropped, and a request that
    // waited for the rows leaves the keyboard alone.
    void userPlacedKeyboard() override;
    uint64_t userKeyboardPlacements() const override { return userKeyboardPlacements_; }
    // Refreshes the detail tabs of a live selection once, now, when the inspector is on screen.
    void catchUpInspectorDetailsIfNeeded() override;

    // Diagnostics
    core::AppCoordinatorSnapshot diagnosticsSnapshot() const;
    // The helper's own report text is passed in: fetching it is the helper client's (asynchronous) work.
    core::AppDiagnosticsReport buildDiagnosticsReport(std::optional<QString> helperReport) const;
    // The whole report: the helper's part first, then the coordinator's state as it is when that arrives.
    // `done` runs on the GUI thread, not when the coordinator has gone meanwhile.
    void buildDiagnosticsReport(std::function<void(core::AppDiagnosticsReport)> done);
    // That report as plain text.
    void buildDiagnosticsText(std::function<void(QString)> done) override;
    // The helper section of a run without a helper client.
    static QString noHelperClientReport();

    // Saved filters and snapshots
    // Saving, browsing and exporting filters and snapshots, and the snapshot windows asked for.
    SnapshotLibrary &snapshotLibrary() { return *library_; }
    void deleteFilter(const core::SavedFilter &filter) override { library_->deleteFilter(filter); }
    void deleteSnapshot(const core::SavedTreeSnapshot &snapshot) override { library_->deleteSnapshot(snapshot); }

    // Snapshot documents and windows
    QString appVersionString() const override { return SnapshotLibrary::appVersionString(); }
    void exportProcessTree() override { library_->exportCurrentTreeSnapshot(); }
    void exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) override {
        library_->exportSavedSnapshot(snapshot);
    }
    // Freezes a live tree and offers the export; the tree stays frozen until the user unfreezes it.
    void freezeAndExportSnapshot() override { library_->freezeAndExportSnapshot(); }
    void openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) override {
        library_->openSavedSnapshotWindow(snapshot);
    }
    // Reads and decodes the document on a worker; the request, or the alert, follows on the GUI thread.
    void openSnapshotDocument(const QString &path) override { library_->openSnapshotDocument(path); }

    // Selection, pins, focus
    void clearAllSubtreeFocus();
    // The row's own identity only: a process that took over the pid is someone else.
    void focusSubtree(const core::ProcessSummary &summary) override { actions_->focusSubtree(summary); }
    design::QlmDensity preferredDensity() const;
    core::HelperReachability helperReachability() const override;

    // Process actions: the controller re-checks the action policy wherever it applies.
    ProcessActionController &processActions() { return *actions_; }
    const ProcessActionController &processActions() const { return *actions_; }
    void revealExecutable(const core::ProcessSummary &summary) override { actions_->revealExecutable(summary); }
    void sampleProcess(const core::ProcessSummary &summary) override { actions_->sampleProcess(summary); }

    // The main window is its owner's to raise: these ask for it.
    void activateApplication() override { emit applicationActivationRequested(); }
    void orderFrontMainWindow() override { emit mainWindowFrontRequested(); }

    // ProcessTreeSession
    int treeFocusToken() const override { return static_cast<int>(treeFocusToken_); }
    bool zebraStriping() const override { return preferences_.zebraStriping; }
    bool activityGutter() const override { return preferences_.activityGutter; }
    bool showSubprocessCount() const override { return preferences_.showSubprocessCount; }
    QStringList processColumnOrder() const override { return preferences_.processColumnOrder; }
    QStringList hiddenProcessColumns() const override { return preferences_.hiddenProcessColumns; }
    bool networkThroughputEnabled() const override;
    void requestTreeFocus() override;
    void selectProcess(std::optional<core::ProcessIdentity> identity) override;
    void exitSubtreeFocus() override;
    core::ProcessActionContext processActionContext(const core::ProcessSummary &summary) const override;
    void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) override {
        actions_->perform(action, summary);
    }
    void setProcessColumnOrder(const QStringList &order) override;
    void toggleProcessColumnVisibility(const QString &identifier) override;
    void resetProcessColumns() override;

signals:
    void preferencesChanged();
    void sidebarVisibleChanged();
    void inspectorVisibleChanged();
    void pollingPresentationStateChanged();
    void searchFocusTokenChanged();
    void showWelcomeChanged();
    void pendingSnapshotWindowRequestsChanged();
    void isPollingChanged();
    // The helper-required alert's settings button: the shell opens the settings window.
    void settingsWindowRequested();
    // An outside request: the main window shows again when hidden, then comes forward.
    void applicationActivationRequested();
    void mainWindowFrontRequested();

private:
    friend class AppCoordinatorTestAccess;

    // PreferencesEditing: assign, then save the whole record.
    void commitPreferences(const core::AppPreferences &preferences) override;
    void setShowWelcome(bool show);
    void raiseTreeFocusToken();
    void requestSearchFocus(bool keepText);
    void refreshLiveTreeGate();

    // Each newer poll result on the GUI thread: the store, the pins, readiness and the first selection.
    void ingestPollResult(core::ProcessSnapshot snapshot);

    // InspectorRefreshSource
    std::optional<InspectorSelection> inspectorSelection() const override;
    bool isPollingRunning() const override { return polling_->isLoopRunning(); }
    bool isInspectorVisible() const override { return inspectorVisible_ && inspectorPaneOnScreen_; }
    int64_t inspectorRefreshIntervalMs() const override { return preferences_.inspectorRefreshIntervalMs; }

    bool isSubtreeFocusRoot(const core::ProcessSummary &summary) const;

    std::unique_ptr<core::ProcessStore> processStore_;
    std::shared_ptr<core::TelemetryProviding> telemetry_;
    core::HelperServing *helper_;
    std::shared_ptr<core::PreferencesStoring> preferencesStore_;
    AppCoordinatorServices services_;

    core::AppPreferences preferences_;
    bool sidebarVisible_ = true;
    bool inspectorVisible_ = true;
    bool inspectorPaneOnScreen_ = true;
    int64_t searchFocusToken_ = 0;
    bool searchFocusKeepsText_ = false;
    int64_t treeFocusToken_ = 0;
    uint64_t userKeyboardPlacements_ = 0;
    bool showWelcome_ = false;

    bool didAutoSelectInitialProcess_ = false;
    LiveTreeGate liveTreeGate_;
    PinPruner pinPruner_;
    std::unique_ptr<PollingController> polling_;
    std::unique_ptr<ProcessActionController> actions_;
    std::unique_ptr<SnapshotLibrary> library_;

    // After the state it reads; the loop's timer goes before the store it refreshes.
    std::unique_ptr<core::InspectorStore> inspectorStore_;
    std::unique_ptr<InspectorRefreshLoop> inspectorLoop_;
};

}  // namespace quillmoor::appkit
