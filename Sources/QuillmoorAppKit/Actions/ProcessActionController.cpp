/*
 * Carries out the process actions of one window: perform checks availability and passes each
 * action to its own method, which works on the store, the clipboard, the file manager or a live
 * process. Signals and samples run on worker threads and come back through the executor, so alerts
 * and signals to the owner happen where it runs posted work. The system is reached through
 * services(), which fills empty seams on demand. Since a row can be out of date by the time it is
 * used, actions on live processes look up its exact identity among the live rows first.
 */
#include "Actions/ProcessActionController.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include "Actions/ProcessActionAlerts.h"
#include "Platform/GuiExecutor.h"
#include "Platform/AlertPresenter.h"
#include "Helper/HelperElevatedQuerying.h"
#include "Localization/LocalizedText.h"
#include "Outline/ProcessTreeSession.h"
#include "Platform/Clipboard.h"
#include "Platform/ExecutableRevealer.h"
#include "Platform/WindowActivator.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {
namespace {

using core::ProcessContextAction;
using core::ProcessControlSignalKind;

// Used by the default sampler only; a sampler passed in with the services sets its own duration.
constexpr int kSampleDurationSeconds = 2;

using core::text;

// Maps by distance from quit: a kind of value 0 gives quit, value 1 the action declared after it.
// Both enums must therefore keep these entries in the same order, or the confirmation would ask
// about another action than the signal sent.
ProcessContextAction actionOf(ProcessControlSignalKind kind) {
    return static_cast<ProcessContextAction>(static_cast<int>(kind) + static_cast<int>(ProcessContextAction::quit));
}

}  // namespace

ProcessActionController::ProcessActionController(core::ProcessStore &store, ProcessTreeSession &session,
                                                 core::HelperServing *helper, ProcessActionPolicy policy,
                                                 ProcessActionServices services, std::shared_ptr<AlertPresenter> alerts,
                                                 std::shared_ptr<GuiExecutor> executor, QObject *parent)
    : QObject(parent),
      store_(store),
      session_(session),
      helper_(helper),
      policy_(std::move(policy)),
      services_(std::move(services)),
      alerts_(std::move(alerts)),
      executor_(std::move(executor)) {
    // The default presenter has to be in place before the failure alerts are made, because they
    // take their own share of it.
    if (!alerts_) alerts_ = std::make_shared<MessageBoxAlertPresenter>();
    failures_ = std::make_shared<FailureAlerts>(alerts_);
    if (!executor_) executor_ = std::make_shared<QueuedGuiExecutor>(this);
}

ProcessActionController::~ProcessActionController() = default;

// Fills each empty seam once and leaves those already set alone, so a caller can replace some and
// keep the defaults for the rest. The control environment is stored as a value and stays as it was
// on first use, while the policy environment is a function and is asked again for each check.
ProcessActionServices &ProcessActionController::services() const {
    ProcessActionServices &s = services_;
    if (!s.control) s.control = core::ProcessControlService::Environment::current();
    if (!s.policyEnvironment) s.policyEnvironment = [] { return core::ProcessTreeActionPolicy::Environment::current(); };
    if (!s.runSignalTask) {
        // Owned by the services, so the owner's end waits for a signal under way (at most the helper's
        // time-out) before the helper it may use goes away.
        auto pool = std::make_shared<QThreadPool>();
        // Two signals can be under way at once; a third waits in the pool's queue.
        pool->setMaxThreadCount(2);
        s.runSignalTask = [pool](ProcessActionServices::Task task) { pool->start(std::move(task)); };
    }
    if (!s.runSampleTask) {
        // Not the global pool, which the application waits for when it ends: quitting must not wait out a
        // sample (or a tool stuck on a file system that stopped answering). Never destroyed for the same reason.
        static QThreadPool *const samplePool = [] {
            // One pool serves the controllers of all windows, so at most two default samples run
            // at a time in the whole program.
            auto *pool = new QThreadPool;
            pool->setMaxThreadCount(2);
            return pool;
        }();
        s.runSampleTask = [](ProcessActionServices::Task task) { samplePool->start(std::move(task)); };
    }
    if (!s.sample) {
        s.sample = [](const core::ProcessIdentity &target) {
            return core::ProcessSampler::sample(target, kSampleDurationSeconds);
        };
    }
    if (!s.reveal) {
        // Held by the seam's function, so the same revealer serves later calls and lives as long
        // as the services do.
        auto revealer = std::make_shared<ExecutableRevealer>();
        s.reveal = [revealer](const core::ProcessSummary &summary, std::function<void(bool)> done) {
            return revealer->reveal(summary, std::move(done));
        };
    }
    if (!s.windowActivator) s.windowActivator = WindowActivator::forApplication();
    if (!s.openFile) {
        s.openFile = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    }
    if (!s.copyText) s.copyText = copyTextToClipboard;
    return s;
}

core::HelperReachability ProcessActionController::helperReachability() const {
    // Without a helper the default value stands in, so callers need no null check of their own.
    return helper_ ? helper_->reachability() : core::HelperReachability{};
}

std::optional<core::ProcessSummary> ProcessActionController::selectedSummary() const {
    const auto &selected = store_.selectedIdentity();
    if (!selected) return std::nullopt;
    const core::ProcessMap &rows = store_.processesByIdentity();
    const auto found = rows.find(*selected);
    if (found == rows.end()) return std::nullopt;
    // Returned as a copy, so the caller's row does not depend on the store's map staying as it is.
    return found->second;
}

core::ProcessActionAvailability ProcessActionController::availability(const core::ProcessSummary &summary) const {
    // Worked out anew on each call from the row, the session's context for it and the current
    // policy environment; nothing is cached.
    return core::ProcessTreeActionPolicy::availability(summary, session_.processActionContext(summary),
                                                       services().policyEnvironment());
}

core::ProcessActionAvailability ProcessActionController::availabilityForSelectedProcess() const {
    const auto summary = selectedSummary();
    return summary ? availability(*summary) : core::ProcessTreeActionPolicy::noSelection();
}

void ProcessActionController::perform(ProcessContextAction action, const core::ProcessSummary &summary) {
    // Checked again at this point, because the row's state may have changed since a menu was
    // built. The methods below do not repeat this check; they keep only their own read-only and
    // liveness rules.
    if (!availability(summary).isEnabled(action)) return;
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

// Tree actions

void ProcessActionController::togglePin(const core::ProcessIdentity &identity) {
    if (policy_.readOnly) return;
    store_.togglePin(identity);
    // Emitted after the store has changed, so a directly connected owner reads the new set.
    emit pinsChanged();
}

void ProcessActionController::togglePinSelected() {
    if (const auto &selected = store_.selectedIdentity()) togglePin(*selected);
}

void ProcessActionController::focusSubtree(const core::ProcessSummary &summary) {
    // Looks in the rows now shown, which may be a browsed snapshot's, and not in the live ones as
    // the actions on running processes do.
    if (policy_.readOnly || !store_.processesByIdentity().contains(summary.identity)) return;
    store_.enterSubtreeFocus(summary.identity);
    store_.select(summary.identity);
    // Comes last, so that a listener finds both the subtree focus and the selection already moved.
    emit selectionMoved();
}

// Has no read-only check, unlike focusSubtree, so a snapshot window can expand its tree as well;
// collapsing works the same way.
void ProcessActionController::expandSubtree(const core::ProcessSummary &summary) {
    store_.expandSubtree(summary.identity);
    session_.requestTreeFocus();
}

void ProcessActionController::collapseSubtree(const core::ProcessSummary &summary) {
    store_.collapseSubtree(summary.identity);
    session_.requestTreeFocus();
}

// Copies and reveal

void ProcessActionController::copyPID(const core::ProcessSummary &summary) {
    services().copyText(QString::number(summary.identity.pid));
}

void ProcessActionController::copyName(const core::ProcessSummary &summary) { services().copyText(summary.name); }

void ProcessActionController::copyExecutablePath(const core::ProcessSummary &summary) {
    services().copyText(summary.executablePath);
}

void ProcessActionController::copySigningIdentity(const core::ProcessSummary &summary) {
    const auto environment = services().policyEnvironment();
    // The lookup function is optional in the environment. A missing function and a process without
    // an identity both end as an empty string.
    const auto identity = environment.signingIdentity
                              ? environment.signingIdentity(summary, session_.processActionContext(summary))
                              : std::nullopt;
    services().copyText(identity.value_or(QString()));
}

void ProcessActionController::copySnapshotReference(const core::ProcessSummary &) {
    // A document's path wins over the name of a browsed snapshot. With neither, the clipboard is
    // left as it was.
    if (policy_.documentPath) {
        services().copyText(*policy_.documentPath);
    } else if (const auto &browsed = store_.browsingSavedSnapshot()) {
        services().copyText(browsed->name);
    }
}

void ProcessActionController::revealExecutable(const core::ProcessSummary &summary) {
    // The file manager's answer comes later, when the window may have closed. The guarded pointer
    // turns null with the controller, and the late answer is then dropped.
    QPointer<ProcessActionController> self(this);
    const auto shown = [self](bool acted) {
        if (self && !acted) {
            self->showFailure(text("processControl.error.revealNotShown"));
        }
    };
    // Failure shows in two ways: false here means there was nothing to reveal, while true means
    // the request is under way and the callback reports whether it was acted on. Each has its own
    // message.
    if (services().reveal(summary, shown)) return;
    showFailure(text("processControl.error.revealMissing"));
}

// Live processes

bool ProcessActionController::isStillLive(const core::ProcessIdentity &identity) const {
    // Nothing counts as live while a saved snapshot is browsed, even if the same process is still
    // running.
    return !store_.isBrowsingSavedSnapshot() && store_.liveProcessesByIdentity().contains(identity);
}

void ProcessActionController::tryShowApp(const core::ProcessSummary &summary) {
    // A menu may have stood open across polls: a pid that now belongs to someone else raises nothing.
    if (policy_.readOnly || !isStillLive(summary.identity)) return;
    // Only the pid is passed on, so the identity check above is what keeps a reused pid from
    // raising another program's window.
    services().windowActivator->activate(summary.identity.pid);
}

bool ProcessActionController::canActivateWindows() const {
    // A read-only window never raises anything: no need to ask the window system.
    return !policy_.readOnly && services().windowActivator->isAvailable();
}

// Does not go through perform, so it checks availability itself. It also does nothing when no row
// is selected.
void ProcessActionController::quitSelectedProcess() {
    const auto summary = selectedSummary();
    if (summary && availability(*summary).isEnabled(ProcessContextAction::quit)) {
        sendControlSignal(ProcessControlSignalKind::terminate, *summary);
    }
}

void ProcessActionController::sampleProcess(const core::ProcessSummary &summary) {
    if (policy_.readOnly) return;
    ProcessActionServices &s = services();
    // Checked before the run is queued, so a process that has ended is reported at once and takes
    // no pool thread.
    if (!isStillLive(summary.identity)) {
        showFailure(core::ProcessControlOutcome::processNotFound().localizedErrorMessage());
        return;
    }
    // The run captures the identity only; its result comes back through the executor, which drops it when
    // the owner has gone meanwhile.
    s.runSampleTask([target = summary.identity, sample = s.sample, executor = executor_, this] {
        // Runs on the worker thread and uses captured copies only. The controller's own members
        // are touched first inside the posted function.
        const core::ProcessSampler::Outcome outcome = sample(target);
        executor->post([this, outcome] {
            if (outcome.succeeded) {
                ProcessActionAlerts(*alerts_, services().openFile).showSampleSaved(outcome.path);
            } else {
                // Goes through the grouped failure alert, so several failed samples with the same
                // reason share one.
                showFailure(outcome.message);
            }
        });
    });
}

// Works in a fixed order: hint, confirmation, fresh lookup, then the signal on a worker. The
// lookup must follow the confirmation, because the dialog can stay open for any length of time.
void ProcessActionController::sendControlSignal(ProcessControlSignalKind kind, core::ProcessSummary summary) {
    if (policy_.readOnly) return;
    ProcessActionServices &s = services();
    // Read once and used for the hint, the run and the closing notice, so all three agree even if
    // the helper's state changes while the dialog is open.
    const core::HelperReachability helper = helperReachability();
    // A reference here, but the task below captures it by value, so the worker reads its own copy
    // and not the services.
    const core::ProcessControlService::Environment &control = *s.control;
    const auto hint =
        core::ProcessControlService::elevationHint(summary, helper, control.effectiveUID, control.canSignalAnyProcess);
    const ProcessActionAlerts alerts(*alerts_, s.openFile);
    // Resume gets proceed without a dialog unless the helper is required first; the other three
    // kinds wait for the user's answer.
    switch (alerts.confirm(actionOf(kind), summary.name, summary.identity.pid, hint, helper.isInstalled)) {
    case ProcessActionAlerts::Answer::proceed: break;
    case ProcessActionAlerts::Answer::cancel: return;
    case ProcessActionAlerts::Answer::openSettings: emit settingsWindowRequested(); return;
    }

    // The dialog may have stood open across polls: the process is taken again by its exact identity from
    // the live rows. Ended, or its pid now someone else's: nothing is sent.
    const core::ProcessMap &live = store_.liveProcessesByIdentity();
    const auto current = live.find(summary.identity);
    // The browsing check is needed beside the lookup: the user may have switched to a saved
    // snapshot, and then no signal is sent even if the live rows still hold the process.
    if (store_.isBrowsingSavedSnapshot() || current == live.end()) {
        showFailure(core::ProcessControlOutcome::processNotFound().localizedErrorMessage());
        return;
    }
    // Copied from the live row, so the service judges the process as last polled and not as it was
    // when the action was chosen. The copy also outlives the map, which the worker must not read.
    const core::ProcessSummary target = current->second;

    // The service is given a sender in either case. Without a helper to ask, it is one that fails
    // with a readable message, so the service needs no null check.
    core::ProcessControlService::Sender elevated;
    if (auto *querying = helper_ ? helper_->elevatedQuerying() : nullptr) {
        // The two signatures take the signal and the identity in opposite order. The time-out
        // bounds how long a helper that does not answer can hold the pool thread.
        elevated = [querying](ProcessControlSignalKind signal, const core::ProcessIdentity &identity) {
            return querying->sendProcessSignal(identity, signal, core::kHelperCallTimeout);
        };
    } else {
        elevated = [](ProcessControlSignalKind, const core::ProcessIdentity &) {
            return core::ProcessControlOutcome::failed(0, text("processControl.error.helperUnavailable"));
        };
    }
    // The executor is captured as its own share, so the worker can post without reading a member
    // of a controller that may be gone.
    s.runSignalTask([kind, target, helper, elevated, control, executor = executor_, this] {
        const core::ProcessControlServiceResult result =
            core::ProcessControlService::performBlocking(kind, target, helper, elevated, control);
        executor->post([this, result, installed = helper.isInstalled] { finishControlSignal(result, installed); });
    });
}

// Last step of a signal, run through the executor. Failures join the grouped alerts, while the
// helper notice opens on its own because its answer decides whether the settings are asked for.
void ProcessActionController::finishControlSignal(const core::ProcessControlServiceResult &result,
                                                  bool helperInstalled) {
    const ProcessActionAlerts alerts(*alerts_, services().openFile);
    switch (result.kind()) {
    case core::ProcessControlServiceResult::Kind::success: return;  // the next poll shows the new state
    case core::ProcessControlServiceResult::Kind::helperRequired:
        if (alerts.showHelperRequired(!helperInstalled) == ProcessActionAlerts::Answer::openSettings) {
            emit settingsWindowRequested();
        }
        return;
    case core::ProcessControlServiceResult::Kind::failed:
        showFailure(result.outcome().localizedErrorMessage());
        return;
    }
}

// Grouping goes by message and not by action: a sample and a signal that both find their process
// gone produce the same text and so share one alert, with a count of 2.
void ProcessActionController::showFailure(const QString &message) {
    // A local hold: the controller may go while the alert is open.
    const std::shared_ptr<FailureAlerts> failures = failures_;
    failures->show(message);
}

}  // namespace quillmoor::appkit
