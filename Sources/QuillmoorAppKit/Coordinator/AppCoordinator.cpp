// The coordinator's state, start-up, preference writes, selection, pins, focus and tree-session answers.
#include "Coordinator/AppCoordinator.h"

#include <QCoreApplication>
#include <QPointer>

#include "Platform/GuiExecutor.h"
#include "Coordinator/PollSleeper.h"
#include "Platform/AlertPresenter.h"
#include "Coordinator/Presentation/RecentDocuments.h"
#include "Coordinator/Presentation/SnapshotExportPanel.h"
#include "Helper/HelperServing.h"
#include "Instrumentation/PollingIntervalPolicy.h"
#include "Localization/LocalizedText.h"
#include "Logging/AppLog.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Outline/ResumePollingHint.h"
#include "Persistence/OnboardingGate.h"
#include "Support/WallClock.h"

namespace quillmoor::appkit {
namespace {

// A hand-edited record may hold any interval and repeated column identifiers; neither may reach the loop or
// the header.
core::AppPreferences normalizedOnLoad(core::AppPreferences preferences) {
    // The repair happens in memory alone. The stored record keeps its old values until the next
    // commitPreferences writes the whole record back.
    preferences.pollingIntervalMs = core::PollingIntervalPolicy::clampedPreferenceMs(preferences.pollingIntervalMs);
    preferences.processColumnOrder = ProcessColumnLayout::deduplicated(preferences.processColumnOrder);
    preferences.hiddenProcessColumns = ProcessColumnLayout::deduplicated(preferences.hiddenProcessColumns);
    return preferences;
}

}  // namespace

// Builds in dependency order: services first, then the loaded preferences, then the polling
// controller, the actions, the library and the inspector, because later steps use what earlier
// ones made. The telemetry and the preferences store are dereferenced here, so neither may be
// null.
AppCoordinator::AppCoordinator(std::shared_ptr<core::TelemetryProviding> telemetry,
                               std::shared_ptr<core::InspectorQuerying> querier,
                               core::HelperServing *helper, std::shared_ptr<core::PreferencesStoring> preferencesStore,
                               AppCoordinatorServices services, QObject *parent)
    : MainWindowSession(parent),
      processStore_(std::make_unique<core::ProcessStore>()),
      telemetry_(std::move(telemetry)),
      helper_(helper),
      preferencesStore_(std::move(preferencesStore)),
      services_(std::move(services)) {
    // The order of these defaults matters: the export panel dereferences the alerts and the recent
    // documents, and the default helper diagnostics copies the executor, so those must be filled
    // in before it.
    if (!services_.sleeper) services_.sleeper = std::make_shared<ConditionPollSleeper>();
    if (!services_.executor) services_.executor = std::make_shared<QueuedGuiExecutor>(this);
    if (!services_.alerts) services_.alerts = std::make_shared<MessageBoxAlertPresenter>();
    if (!services_.recentDocuments) services_.recentDocuments = std::make_shared<SettingsRecentDocuments>();
    if (!services_.exportPanel) {
        services_.exportPanel =
            std::make_shared<FileDialogSnapshotExportPanel>(*services_.alerts, *services_.recentDocuments);
    }
    // The clock is a plain pointer that the coordinator does not own, so one passed in has to
    // outlive its use here and in the snapshot library.
    if (!services_.clock) services_.clock = &core::SystemWallClock::instance();
    if (!services_.isUITestActive) services_.isUITestActive = [] { return core::UITestRuntime::isActive(); };
    if (!services_.helperDiagnostics) {
        // The lambda holds its own share of the executor and does not capture the coordinator. The
        // answer is posted, not given inside the call, which keeps the promise that it comes
        // later.
        services_.helperDiagnostics = [executor = services_.executor](std::function<void(QString)> done) {
            executor->post([done = std::move(done)] { done(noHelperClientReport()); });
        };
    }

    preferences_ = normalizedOnLoad(preferencesStore_->load());
    processStore_->setFreezeOnSelection(preferences_.freezeOnSelection);
    telemetry_->setNetworkSampling(preferences_.networkThroughputEnabled);
    processStore_->restorePinned(preferences_.pinnedProcesses);
    if (telemetry_->providesGpuMetrics()) processStore_->setGpuMetricsAvailable(true);
    // Assigned directly, without showWelcomeChanged: nobody can be connected to the coordinator's
    // signals yet, so the owner has to read showWelcome() once after construction.
    showWelcome_ = core::OnboardingGate::shouldPresent(preferences_.onboardingVersionSeen,
                                                       core::OnboardingFlow::currentVersion, services_.isUITestActive());
    polling_ = std::make_unique<PollingController>(
        *processStore_, [this](core::ProcessSnapshot &&snapshot) { ingestPollResult(std::move(snapshot)); }, telemetry_,
        services_.sleeper, services_.executor);
    polling_->setPreferredCadence(preferences_.pollingIntervalMs, preferences_.pauseOnBackground);
    connect(polling_.get(), &PollingController::requestedChanged, this, &AppCoordinator::isPollingChanged);
    // Slots run in the order they were connected, so the gate is already up to date when
    // pollingStoppedChanged goes out on the next connection.
    connect(polling_.get(), &PollingController::requestedChanged, this, &AppCoordinator::refreshLiveTreeGate);
    connect(polling_.get(), &PollingController::requestedChanged, this, &ProcessTreeSession::pollingStoppedChanged);
    connect(processStore_.get(), &core::ProcessStore::changed, this, [this](core::ProcessStore::Changes what) {
        if (what.testFlag(core::ProcessStore::Change::readiness)) refreshLiveTreeGate();
    });
    connect(polling_.get(), &PollingController::presentationStateChanged, this,
            &AppCoordinator::pollingPresentationStateChanged);
    // The process action services are moved out here, so services_.processActions must not be read
    // afterwards. The alerts and the executor are shared and stay usable.
    actions_ = std::make_unique<ProcessActionController>(*processStore_, *this, helper_, ProcessActionPolicy::live(),
                                                         std::move(services_.processActions), services_.alerts,
                                                         services_.executor);
    connect(actions_.get(), &ProcessActionController::pinsChanged, this, &AppCoordinator::persistPinnedProcesses);
    connect(actions_.get(), &ProcessActionController::selectionMoved, this, &AppCoordinator::reloadInspectorSelection);
    connect(actions_.get(), &ProcessActionController::settingsWindowRequested, this,
            &AppCoordinator::settingsWindowRequested);
    // The library edits preferences through the privately inherited interface, so its writes take
    // the same path as the coordinator's own: commitPreferences applies them, emits the signals
    // and saves.
    library_ = std::make_unique<SnapshotLibrary>(
        *processStore_, static_cast<PreferencesEditing &>(*this),
        SnapshotLibrary::Services{services_.clock, services_.alerts, services_.exportPanel, services_.recentDocuments,
                                  services_.executor, [this] { return whyTreeHasNoRows(); }});
    // The network columns follow the browsed rows.
    connect(library_.get(), &SnapshotLibrary::browsingChanged, this, &ProcessTreeSession::columnsChanged);
    connect(library_.get(), &SnapshotLibrary::browsingChanged, this, &ProcessTreeSession::sessionChanged);
    connect(library_.get(), &SnapshotLibrary::pendingSnapshotWindowRequestsChanged, this,
            &AppCoordinator::pendingSnapshotWindowRequestsChanged);

    // The store has to exist before the loop, which takes a reference to it. The members are
    // declared in the same order, so the loop is destroyed first.
    inspectorStore_ = std::make_unique<core::InspectorStore>(std::move(querier), services_.inspectorExecutor);
    inspectorLoop_ = std::make_unique<InspectorRefreshLoop>(
        static_cast<const InspectorRefreshSource &>(*this), *inspectorStore_,
        services_.makeInspectorTimer ? services_.makeInspectorTimer() : InspectorLoopTimer::qt());
    // The inspector's detail refresh runs while the polling thread does.
    connect(polling_.get(), &PollingController::loopStarted, this, [this] { inspectorLoop_->start(); });
    connect(polling_.get(), &PollingController::loopRetiring, this, [this] { inspectorLoop_->stop(); });

    // The main window reads every value it shows again after any of these.
    for (auto signal : {&AppCoordinator::preferencesChanged, &AppCoordinator::sidebarVisibleChanged,
                        &AppCoordinator::inspectorVisibleChanged, &AppCoordinator::searchFocusTokenChanged,
                        &AppCoordinator::pollingPresentationStateChanged, &AppCoordinator::isPollingChanged}) {
        // The loop compiles because the listed signals share one signature; one with parameters
        // would need its own connect. showWelcomeChanged and pendingSnapshotWindowRequestsChanged
        // are not in the list, so they do not raise changed().
        connect(this, signal, this, &MainWindowSession::changed);
    }
}

AppCoordinator::~AppCoordinator() {
    // Threads first: a poll under way must finish before the state its result would reach goes away.
    inspectorLoop_->stop();
    // Left to member order, polling would be destroyed after the inspector loop, the library and
    // the actions, all declared later. Resetting it here keeps them alive while the thread winds
    // down and its signals may still arrive.
    polling_.reset();
}

void AppCoordinator::setPreferences(const core::AppPreferences &preferences) {
    // These comparisons have to come before the assignment below, which overwrites the old values
    // they are measured against.
    const bool pauseChanged = preferences.pauseOnBackground != preferences_.pauseOnBackground;
    const bool inspectorIntervalChanged =
        preferences.inspectorRefreshIntervalMs != preferences_.inspectorRefreshIntervalMs;
    const bool rowStylingDiffers = preferences.zebraStriping != preferences_.zebraStriping ||
                                   preferences.activityGutter != preferences_.activityGutter ||
                                   preferences.showSubprocessCount != preferences_.showSubprocessCount;
    // The network switch counts as a column change because networkThroughputEnabled() answers from
    // it while live rows are shown.
    const bool columnsDiffer = preferences.processColumnOrder != preferences_.processColumnOrder ||
                               preferences.hiddenProcessColumns != preferences_.hiddenProcessColumns ||
                               preferences.networkThroughputEnabled != preferences_.networkThroughputEnabled;
    // The record, the store, the telemetry and the cadence are all updated before the first
    // signal, so a listener that reads back sees one consistent state. Turning zebraStriping off,
    // for example, emits preferencesChanged, rowStylingChanged and sessionChanged, but not
    // columnsChanged, and leaves the inspector loop alone.
    preferences_ = preferences;
    processStore_->setFreezeOnSelection(preferences_.freezeOnSelection);
    telemetry_->setNetworkSampling(preferences_.networkThroughputEnabled);
    polling_->setPreferredCadence(preferences_.pollingIntervalMs, preferences_.pauseOnBackground);
    emit preferencesChanged();
    if (rowStylingDiffers) emit rowStylingChanged();
    if (columnsDiffer) emit columnsChanged();
    emit sessionChanged();
    // Runs after setPreferredCadence has handed over the new pause setting, and is needed because
    // the window may already be out of sight when the setting changes.
    if (pauseChanged) polling_->reconcileWithPresentation();
    // The loop reads its interval from preferences_ through InspectorRefreshSource, so it can
    // restart only after the assignment. The null test covers a write made before the constructor
    // has built the loop.
    if (inspectorIntervalChanged && inspectorLoop_) inspectorLoop_->start();
}

// Replaces the whole record. Callers copy preferences_, change their field and commit at once; a
// copy kept across another write would undo that write.
void AppCoordinator::commitPreferences(const core::AppPreferences &preferences) {
    setPreferences(preferences);
    // Saves the member, not the argument: if a listener changed the preferences during the signals
    // above, the newer record is the one written.
    preferencesStore_->save(preferences_);
}

void AppCoordinator::setSidebarVisible(bool visible) {
    if (sidebarVisible_ == visible) return;
    sidebarVisible_ = visible;
    emit sidebarVisibleChanged();
}

void AppCoordinator::setInspectorVisible(bool visible) {
    if (inspectorVisible_ != visible) {
        inspectorVisible_ = visible;
        emit inspectorVisibleChanged();
    }
    // Told even when the flag did not change, unlike in setInspectorPaneOnScreen, so asking again
    // for a visible inspector still reaches the loop.
    inspectorLoop_->inspectorVisibilityChanged();
}

void AppCoordinator::setInspectorPaneOnScreen(bool onScreen) {
    if (inspectorPaneOnScreen_ == onScreen) return;
    inspectorPaneOnScreen_ = onScreen;
    // The loop sees the inspector as visible only when both flags hold: with inspectorVisible_
    // true and the pane folded away, isInspectorVisible() is false.
    inspectorLoop_->inspectorVisibilityChanged();
}

void AppCoordinator::setShowWelcome(bool show) {
    if (showWelcome_ == show) return;
    showWelcome_ = show;
    emit showWelcomeChanged();
}

void AppCoordinator::requestSearchFocus(bool keepText) {
    // A counter rather than a flag, so two requests in a row are two distinct values. The
    // keep-text choice is stored before the signals because listeners read it then.
    ++searchFocusToken_;
    searchFocusKeepsText_ = keepText;
    // A tree focus still waiting is withdrawn first, or it could take the keyboard back from the
    // search field.
    emit treeFocusWithdrawn();
    emit searchFocusTokenChanged();
}

void AppCoordinator::raiseTreeFocusToken() {
    ++treeFocusToken_;
    emit treeFocusTokenChanged();
    emit sessionChanged();
}

void AppCoordinator::requestTreeFocus() { raiseTreeFocusToken(); }

void AppCoordinator::userPlacedKeyboard() {
    // Counted before the signal, so a request that noted 3 and later finds 4 can tell that the
    // user has moved the keyboard meanwhile.
    ++userKeyboardPlacements_;
    emit treeFocusWithdrawn();
}

bool AppCoordinator::isPollingStopped() const {
    // Before the start-up has asked for polling, rows are still to come; once it has, a stop means none will.
    return polling_->isStartupHelperResolved() && !polling_->isRequested();
}

QString AppCoordinator::whyTreeHasNoRows() const {
    // A stop takes precedence over a stored poll error: if the last poll failed and polling was
    // then stopped, the text is the one about resuming.
    if (isPollingStopped()) return ResumePollingHint::sentence("snapshot.export.empty.pollingStopped");
    if (const auto &error = processStore_->lastPollError()) {
        return core::text("snapshot.export.empty.unavailable").arg(*error);
    }
    return core::text("snapshot.export.empty.loading");
}

void AppCoordinator::refreshLiveTreeGate() {
    // Worked out afresh each time, so the gate can also close. Stopping before the first rows
    // opens it; resuming with no rows and no error shuts it again.
    liveTreeGate_.setOpen(processStore_->isLiveTreeReady() || processStore_->lastPollError().has_value() ||
                          isPollingStopped());
}

void AppCoordinator::showWelcomeTour() { setShowWelcome(true); }

void AppCoordinator::completeOnboarding() {
    setShowWelcome(false);
    // The sheet is already down, so a tour seen again ends without a save. Comparing with >= also
    // keeps a higher recorded version: 3 on record with 2 current stays 3.
    if (preferences_.onboardingVersionSeen >= core::OnboardingFlow::currentVersion) return;
    core::AppPreferences updated = preferences_;
    updated.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
    commitPreferences(updated);
}

void AppCoordinator::resetOnboarding() {
    core::AppPreferences updated = preferences_;
    updated.onboardingVersionSeen = 0;
    commitPreferences(updated);
    setShowWelcome(true);
}

void AppCoordinator::persistPinnedProcesses() {
    core::AppPreferences updated = preferences_;
    // The store holds the pins in force and the record is a copy of them, so the whole list is
    // replaced rather than edited.
    updated.pinnedProcesses = processStore_->pinnedRefs();
    commitPreferences(updated);
}

void AppCoordinator::setNetworkThroughputEnabled(bool enabled) {
    core::AppPreferences updated = preferences_;
    updated.networkThroughputEnabled = enabled;
    commitPreferences(updated);
}

// Selection, pins and focus

void AppCoordinator::selectProcess(std::optional<core::ProcessIdentity> identity) {
    // The selection must change before the inspector reloads, since the reload is there to follow
    // it.
    processStore_->select(identity);
    reloadInspectorSelection();
}

void AppCoordinator::exitSubtreeFocus() {
    if (!processStore_->focusedIdentity()) return;
    processStore_->popSubtreeFocus();
    reloadInspectorSelection();
}

void AppCoordinator::clearAllSubtreeFocus() {
    if (!processStore_->focusedIdentity()) return;
    processStore_->clearSubtreeFocus();
    reloadInspectorSelection();
}

design::QlmDensity AppCoordinator::preferredDensity() const {
    if (preferences_.density == QLatin1String("compact")) return design::QlmDensity::compact;
    if (preferences_.density == QLatin1String("roomy")) return design::QlmDensity::roomy;
    // An unrecognised density string ends up here too, so a damaged record still gives a usable
    // layout.
    return design::QlmDensity::comfortable;
}

core::HelperReachability AppCoordinator::helperReachability() const { return actions_->helperReachability(); }

// The pid must match. With the focus on pid 412 started at 1000, a row with the same pair is the
// root; a row for 412 started at 1005 counts only while the store still lists the focused
// 412/1000.
bool AppCoordinator::isSubtreeFocusRoot(const core::ProcessSummary &summary) const {
    const auto &focused = processStore_->focusedIdentity();
    if (!focused || focused->pid != summary.identity.pid) return false;
    if (focused->startTimeUnixMs == summary.identity.startTimeUnixMs) return true;
    return processStore_->processesByIdentity().contains(*focused);
}

core::ProcessActionContext AppCoordinator::processActionContext(const core::ProcessSummary &summary) const {
    // Collected anew on each call and not kept up to date, so a context held for later may no
    // longer match the store.
    return {.isPinned = processStore_->pinnedIdentities().contains(summary.identity),
            .isBrowsingSnapshot = processStore_->isBrowsingSavedSnapshot(),
            .isSubtreeFocusedOnProcess = isSubtreeFocusRoot(summary),
            .childCount = static_cast<int>(processStore_->childIdentities(summary.identity).size()),
            .currentProcessPID = static_cast<int32_t>(QCoreApplication::applicationPid()),
            .helperReachability = helperReachability(),
            .windowActivationAvailable = actions_->canActivateWindows()};
}

// Display preferences and columns

bool AppCoordinator::networkThroughputEnabled() const {
    // A saved snapshot answers for itself: with the preference off, one that holds network metrics
    // still gives true.
    if (processStore_->isBrowsingSavedSnapshot()) return processStore_->hasPersistedNetworkMetrics();
    return preferences_.networkThroughputEnabled;
}

void AppCoordinator::setProcessColumnOrder(const QStringList &order) {
    // An unchanged order returns early, which avoids a save and a round of signals.
    if (order == preferences_.processColumnOrder) return;
    core::AppPreferences updated = preferences_;
    updated.processColumnOrder = order;
    commitPreferences(updated);
}

void AppCoordinator::toggleProcessColumnVisibility(const QString &identifier) {
    // The name column cannot be hidden; the request is ignored without a save or a signal.
    if (identifier == QLatin1String("name")) return;
    core::AppPreferences updated = preferences_;
    // Every occurrence goes, so a list that once held an identifier twice cannot keep a shown column hidden.
    updated.hiddenProcessColumns = ProcessColumnLayout::toggledHidden(updated.hiddenProcessColumns, identifier);
    commitPreferences(updated);
}

void AppCoordinator::resetProcessColumns() {
    // Two empty lists are the reset state, so there is nothing to write. Otherwise both are
    // cleared in one commit, giving a single save and at most one columnsChanged.
    if (preferences_.processColumnOrder.isEmpty() && preferences_.hiddenProcessColumns.isEmpty()) return;
    core::AppPreferences updated = preferences_;
    updated.processColumnOrder.clear();
    updated.hiddenProcessColumns.clear();
    commitPreferences(updated);
}

}  // namespace quillmoor::appkit
