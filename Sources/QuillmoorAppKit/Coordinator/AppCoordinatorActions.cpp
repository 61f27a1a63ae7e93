// The coordinator's process actions: pins, subtree focus, expansion, the copies, reveal, window activation,
// sampling and the four signals, all under the one action policy that the menus show.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include "Actions/ProcessActionAlerts.h"
#include "Coordinator/AppCoordinator.h"
#include "Coordinator/GuiExecutor.h"
#include "Coordinator/Presentation/AlertPresenter.h"
#include "Helper/HelperElevatedQuerying.h"
#include "Localization/LocalizedText.h"
#include "Platform/Clipboard.h"
#include "Platform/ExecutableRevealer.h"
#include "Platform/WindowActivator.h"

namespace quillmoor::appkit {
namespace {

using core::ProcessContextAction;
using core::ProcessControlSignalKind;

// Runs the actions that a process row offers, from pin and copy to sampling and signals.
// performProcessAction asks availability first and then hands the summary to one method per
// action. The work goes through the functions in services_.processActions, which actionServices
// fills on first use, so the methods here reach them through it. Sampling and signals block, so
// they run on worker pools and post their result back through the executor to be shown as an
// alert. Actions that could hit a reused pid look the full identity up in the live rows first.
constexpr int kSampleDurationSeconds = 2;

using core::text;

// Maps by offset, so both enums must list the four signals in the same order and without gaps: the
// kind with value 0 gives quit, the kind with value 1 gives the action right after quit. Inserting
// or reordering a value in just one enum would make the confirmation ask about a different action
// than the one sent.
ProcessContextAction actionOf(ProcessControlSignalKind kind) {
    return static_cast<ProcessContextAction>(static_cast<int>(kind) + static_cast<int>(ProcessContextAction::quit));
}

}  // namespace

// Fills just the entries that are still unset, so a function supplied beforehand stays in place
// and later calls change nothing. The returned reference points into services_, not to a copy. The
// control environment is read once and kept, while policyEnvironment is a function that reads its
// environment anew at each call.
ProcessActionServices &AppCoordinator::actionServices() {
    ProcessActionServices &s = services_.processActions;
    if (!s.control) s.control = core::ProcessControlService::Environment::current();
    if (!s.policyEnvironment) s.policyEnvironment = [] { return core::ProcessTreeActionPolicy::Environment::current(); };
    if (!s.runSignalTask) {
        // Owned by the services, so the coordinator's end waits for a signal under way (at most the helper's
        // time-out) before the helper it may use goes away.
        auto pool = std::make_shared<QThreadPool>();
        // Two signals can be under way at once; a third waits in the pool's queue until one of
        // them ends.
        pool->setMaxThreadCount(2);
        s.runSignalTask = [pool](ProcessActionServices::Task task) { pool->start(std::move(task)); };
    }
    if (!s.runSampleTask) {
        // Not the global pool, which the application waits for when it ends: quitting must not wait out a
        // sample (or a tool stuck on a file system that stopped answering). Never destroyed for the same reason.
        static QThreadPool *const samplePool = [] {
            auto *pool = new QThreadPool;
            pool->setMaxThreadCount(2);
            return pool;
        }();
        // The static pointer needs no capture, and its initialiser runs once, so a later
        // coordinator in the same process shares this pool and its limit of two samples.
        s.runSampleTask = [](ProcessActionServices::Task task) { samplePool->start(std::move(task)); };
    }
    if (!s.sample) {
        s.sample = [](const core::ProcessIdentity &target) {
            return core::ProcessSampler::sample(target, kSampleDurationSeconds);
        };
    }
    if (!s.reveal) {
        // Held by a shared pointer because std::function must be copyable; each copy of the
        // function then uses the same revealer, which lives as long as the last copy.
        auto revealer = std::make_shared<ExecutableRevealer>();
        s.reveal = [revealer](const core::ProcessSummary &summary, std::function<void(bool)> done) {
            return revealer->reveal(summary, std::move(done));
        };
    }
    if (!s.activateWindow) {
        std::shared_ptr<WindowActivator> activator = WindowActivator::forApplication();
        s.activateWindow = [activator](int32_t pid) { return activator->activate(pid); };
    }
    if (!s.openFile) {
        s.openFile = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    }
    return s;
}

// Returns a copy, so the caller's summary stays intact when a later poll changes the rows. A
// selection whose row is no longer in the map counts as no selection.
std::optional<core::ProcessSummary> AppCoordinator::selectedSummary() const {
    const auto &selected = processStore_->selectedIdentity();
    if (!selected) return std::nullopt;
    const core::ProcessMap &rows = processStore_->processesByIdentity();
    const auto found = rows.find(*selected);
    if (found == rows.end()) return std::nullopt;
    return found->second;
}

core::ProcessActionAvailability AppCoordinator::availability(const core::ProcessSummary &summary) const {
    auto &self = const_cast<AppCoordinator &>(*this);  // fills the seams on first use, changes no state
    return core::ProcessTreeActionPolicy::availability(summary, processActionContext(summary),
                                                       self.actionServices().policyEnvironment());
}

core::ProcessActionAvailability AppCoordinator::availabilityForSelectedProcess() const {
    const auto summary = selectedSummary();
    return summary ? availability(*summary) : core::ProcessTreeActionPolicy::noSelection();
}

// The gate for the actions below: sendControlSignal and the copy methods don't ask the policy
// themselves, so a new caller should come through here or check availability first, as
// quitSelectedProcess does.
void AppCoordinator::performProcessAction(ProcessContextAction action, const core::ProcessSummary &summary) {
    // A disabled action is a silent no-op on every path, however it was reached.
    if (!availability(summary).isEnabled(action)) return;
    // The switch has no default, so the compiler can warn when a new action is added without a
    // case.
    switch (action) {
    case ProcessContextAction::togglePin: togglePin(summary.identity); return;
    case ProcessContextAction::focusSubtree: focusSubtree(summary); return;
    case ProcessContextAction::expandSubtree: expandSubtree(summary); return;
    case ProcessContextAction::copyPID: copyPID(summary); return;
    case ProcessContextAction::copyName: copyName(summary); return;
    case ProcessContextAction::copyExecutablePath: copyExecutablePath(summary); return;
    case ProcessContextAction::copySigningIdentity: copySigningIdentity(summary); return;
    case ProcessContextAction::copySnapshotReference: copySnapshotReference(summary); return;
    case ProcessContextAction::revealExecutable: revealExecutable(summary); return;
    case ProcessContextAction::goToWindow: tryShowApp(summary); return;
    case ProcessContextAction::sample: sampleProcess(summary); return;
    case ProcessContextAction::collapseSubtree: collapseSubtree(summary); return;
    case ProcessContextAction::quit: sendControlSignal(ProcessControlSignalKind::terminate, summary); return;
    case ProcessContextAction::forceQuit: sendControlSignal(ProcessControlSignalKind::forceTerminate, summary); return;
    case ProcessContextAction::suspend: sendControlSignal(ProcessControlSignalKind::suspend, summary); return;
    case ProcessContextAction::resume: sendControlSignal(ProcessControlSignalKind::resume, summary); return;
    }
}

void AppCoordinator::togglePinSelected() {
    // Works from the identity alone, so the selected process can be pinned or unpinned even when
    // it has no row at the moment.
    if (const auto &selected = processStore_->selectedIdentity()) togglePin(*selected);
}

void AppCoordinator::quitSelectedProcess() {
    const auto summary = selectedSummary();
    // Calls sendControlSignal directly rather than through performProcessAction, hence its own
    // policy check. With no selected row it does nothing.
    if (summary && availability(*summary).isEnabled(ProcessContextAction::quit)) {
        sendControlSignal(ProcessControlSignalKind::terminate, *summary);
    }
}

// QString::number ignores the locale, so pid 12345 is copied as 12345 without a grouping mark.
void AppCoordinator::copyPID(const core::ProcessSummary &summary) { copyTextToClipboard(QString::number(summary.identity.pid)); }

void AppCoordinator::copyName(const core::ProcessSummary &summary) { copyTextToClipboard(summary.name); }

void AppCoordinator::copyExecutablePath(const core::ProcessSummary &summary) { copyTextToClipboard(summary.executablePath); }

void AppCoordinator::copySigningIdentity(const core::ProcessSummary &summary) {
    const auto environment = actionServices().policyEnvironment();
    // The lookup is optional in the environment, so it is tested before the call; without a
    // lookup, or without a result from it, the text handed on is an empty string.
    const auto identity = environment.signingIdentity ? environment.signingIdentity(summary.executablePath) : std::nullopt;
    copyTextToClipboard(identity.value_or(QString()));
}

void AppCoordinator::copySnapshotReference(const core::ProcessSummary &) {
    // The reference is the name of the browsed snapshot, the same for each of its rows, which is
    // why the summary goes unused. Outside browsing the clipboard is left alone.
    if (const auto &browsed = processStore_->browsingSavedSnapshot()) copyTextToClipboard(browsed->name);
}

// Failure can arrive in two ways: a false return is reported at once as a missing file, while a
// request that was accepted but did not act comes later through the callback with its own message.
// The callback may outlive the coordinator, so it holds a QPointer and checks it before touching
// services_.
void AppCoordinator::revealExecutable(const core::ProcessSummary &summary) {
    QPointer<AppCoordinator> self(this);
    const auto shown = [self](bool acted) {
        if (self && !acted) {
            ProcessActionAlerts(*self->services_.alerts, {}, {})
                .showOutcomeFailure(text("processControl.error.revealNotShown"));
        }
    };
    if (actionServices().reveal(summary, shown)) return;
    ProcessActionAlerts(*services_.alerts, {}, {}).showOutcomeFailure(text("processControl.error.revealMissing"));
}

// Compares the whole identity, not the pid alone, so a new process under an old pid does not
// match. While a saved snapshot is browsed the answer is false for every row, even if the same
// process still runs.
bool AppCoordinator::isStillLive(const core::ProcessIdentity &identity) const {
    return !processStore_->isBrowsingSavedSnapshot() && processStore_->liveProcessesByIdentity().contains(identity);
}

void AppCoordinator::tryShowApp(const core::ProcessSummary &summary) {
    // A menu may have stood open across polls: a pid that now belongs to someone else raises nothing.
    if (!isStillLive(summary.identity)) return;
    // The activator receives the bare pid and can't tell a reused one apart, so the identity check
    // has to come right before this call.
    actionServices().activateWindow(summary.identity.pid);
}

void AppCoordinator::sampleProcess(const core::ProcessSummary &summary) {
    ProcessActionServices &s = actionServices();
    if (!isStillLive(summary.identity)) {
        // The empty second argument is the callback that opens the settings window; sampling has
        // no message that leads there.
        const ProcessActionAlerts alerts(*services_.alerts, {}, s.openFile);
        alerts.showOutcomeFailure(core::ProcessControlOutcome::processNotFound().localizedErrorMessage());
        return;
    }
    // The run captures the identity only; its result comes back through the executor, which drops it when
    // the coordinator has gone meanwhile.
    s.runSampleTask([target = summary.identity, sample = s.sample, executor = services_.executor, this] {
        // Runs on a worker thread and blocks it for the length of the sample. The sample function
        // was copied into the task, so the worker doesn't read services_, which belongs to the GUI
        // thread.
        const core::ProcessSampler::Outcome outcome = sample(target);
        // Alerts must be built on the GUI thread, so just the outcome crosses over, and
        // actionServices is asked again there.
        executor->post([this, outcome] {
            const ProcessActionAlerts alerts(*services_.alerts, {}, actionServices().openFile);
            if (outcome.succeeded) {
                alerts.showSampleSaved(outcome.path);
            } else {
                alerts.showOutcomeFailure(outcome.message);
            }
        });
    });
}

// Goes in four steps: confirm with the user, find the process again in the live rows, choose how
// an elevated signal would be sent, then perform it on a worker. finishControlSignal reports the
// result.
void AppCoordinator::sendControlSignal(ProcessControlSignalKind kind, const core::ProcessSummary &summary) {
    ProcessActionServices &s = actionServices();
    // Read once, before the dialog, and used for the hint, the confirmation, the sending and the
    // final message, so all four work from the same state of the helper.
    const core::HelperReachability helper = helperReachability();
    const core::ProcessControlService::Environment &control = *s.control;
    const auto hint =
        core::ProcessControlService::elevationHint(summary, helper, control.effectiveUID, control.canSignalAnyProcess);
    const ProcessActionAlerts alerts(*services_.alerts, [this] { emit settingsWindowRequested(); }, s.openFile);
    if (!alerts.confirm(actionOf(kind), summary.name, summary.identity.pid, hint, helper.isInstalled)) return;

    // The dialog may have stood open across polls: the process is taken again by its exact identity from
    // the live rows. Ended, or its pid now someone else's: nothing is sent.
    const core::ProcessMap &live = processStore_->liveProcessesByIdentity();
    const auto current = live.find(summary.identity);
    // Browsing is tested as well as the lookup, because the user may have entered a saved snapshot
    // while the dialog was open.
    if (processStore_->isBrowsingSavedSnapshot() || current == live.end()) {
        alerts.showOutcomeFailure(core::ProcessControlOutcome::processNotFound().localizedErrorMessage());
        return;
    }
    // A copy, since the iterator points into a map that the next poll may change while the worker
    // still needs the summary.
    const core::ProcessSummary target = current->second;

    core::ProcessControlService::Sender elevated;
    // The cast gives null both when there is no helper client and when the client lacks the
    // elevated calls. The other branch then supplies a sender that just reports failure, so
    // performBlocking gets a callable sender either way.
    if (auto *querying = dynamic_cast<core::HelperElevatedQuerying *>(helper_)) {
        elevated = [querying](ProcessControlSignalKind signal, const core::ProcessIdentity &identity) {
            return querying->sendProcessSignal(identity, signal, core::kHelperCallTimeout);
        };
    } else {
        elevated = [](ProcessControlSignalKind, const core::ProcessIdentity &) {
            return core::ProcessControlOutcome::failed(0, text("processControl.error.helperUnavailable"));
        };
    }
    s.runSignalTask([kind, target, helper, elevated, control, executor = services_.executor, this] {
        // May wait for the helper up to kHelperCallTimeout, which would freeze the window on the
        // GUI thread. The control environment was captured by value, so the worker has its own
        // copy.
        const core::ProcessControlServiceResult result =
            core::ProcessControlService::performBlocking(kind, target, helper, elevated, control);
        executor->post([this, result, installed = helper.isInstalled] { finishControlSignal(result, installed); });
    });
}

// Runs on the GUI thread once the worker is done. Success shows no alert; the other two kinds each
// lead to one.
void AppCoordinator::finishControlSignal(const core::ProcessControlServiceResult &result, bool helperInstalled) {
    const ProcessActionAlerts alerts(*services_.alerts, [this] { emit settingsWindowRequested(); },
                                     actionServices().openFile);
    switch (result.kind()) {
    case core::ProcessControlServiceResult::Kind::success: return;  // the next poll shows the new state
    // The flag is inverted: the alert is told whether the helper is absent, so an installed helper
    // passes false.
    case core::ProcessControlServiceResult::Kind::helperRequired: alerts.showHelperRequired(!helperInstalled); return;
    case core::ProcessControlServiceResult::Kind::failed:
        alerts.showOutcomeFailure(result.outcome().localizedErrorMessage());
        return;
    }
}

}  // namespace quillmoor::appkit
