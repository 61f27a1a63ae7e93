#include "Automation/ProcessIntents.h"

#include <QLocale>
#include <QObject>
#include <QPointer>

#include "Automation/ExportFileName.h"
#include "Inspection/ProcessExecutableReveal.h"
#include "Localization/CoreL10n.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Documents/SnapshotExportService.h"
#include "Store/ProcessStore.h"
#include "Support/FileJobs.h"
#include "Support/GuiReceiver.h"
#include "Support/WallClock.h"

namespace quillmoor::appkit {

using Kind = IntentError::Kind;

namespace {

// A tree without rows can tell of no process: the caller hears why it has none (polling stopped, the poll
// failing), not that the process does not exist.
IntentError noRows(const ExternalActionTarget &target) {
    const QString why = target.whyTreeHasNoRows();
    return why.isEmpty() ? IntentError::of(Kind::notFound) : IntentError::explained(Kind::notFound, why);
}

bool hasNoRows(ExternalActionTarget &target) { return !target.processStore().hasLiveProcesses(); }

// What may put up a dialog, or the alert in its place, brings the main window back first: from the launcher or
// the bus the window may be minimised or behind others.
void frontThen(ExternalActionTarget &target, void (ExternalActionTarget::*offer)()) {
    target.activateApplication();
    target.orderFrontMainWindow();
    (target.*offer)();
}

}  // namespace

ProcessIntents::ProcessIntents(IntentBridge &bridge) : ProcessIntents(bridge, core::SystemWallClock::instance()) {}

ProcessIntents::ProcessIntents(IntentBridge &bridge, const core::WallClock &clock)
    : bridge_(bridge), clock_(clock), lifetime_(std::make_unique<QObject>()) {}

ProcessIntents::~ProcessIntents() = default;

IntentResult<std::vector<ProcessEntity>> ProcessIntents::find(
    const QString &query, const core::ProcessLookupService::PathPresence &presence) const {
    using Result = IntentResult<std::vector<ProcessEntity>>;
    ExternalActionTarget *target = bridge_.target();
    const bool helperReachable = target != nullptr && target->helperReachability().isReachable;
    const core::ProcessLookupStatus status = core::ProcessLookupService::resolve(
        core::ProcessLookupQuery::byPlainText(query), bridge_.liveProcesses(), helperReachable, presence);
    switch (status.kind) {
    case core::ProcessLookupStatus::Kind::found:
    case core::ProcessLookupStatus::Kind::multipleMatches: {
        std::vector<ProcessEntity> entities;
        entities.reserve(status.matches.size());
        for (const core::ProcessSummary &match : status.matches) {
            entities.push_back(ProcessEntity::from(match));
        }
        return Result::success(std::move(entities));
    }
    case core::ProcessLookupStatus::Kind::terminated: return Result::failure(IntentError::of(Kind::terminated));
    case core::ProcessLookupStatus::Kind::restricted: return Result::failure(IntentError::of(Kind::restricted));
    case core::ProcessLookupStatus::Kind::helperRequired:
        return Result::failure(IntentError::of(Kind::helperRequired));
    case core::ProcessLookupStatus::Kind::openSnapshot:  // finding never opens a document
        return Result::failure(IntentError::of(Kind::notFound));
    case core::ProcessLookupStatus::Kind::notFound:
        if (target != nullptr && hasNoRows(*target)) return Result::failure(noRows(*target));
        return Result::failure(IntentError::of(Kind::notFound));
    }
    return Result::failure(IntentError::of(Kind::notFound));
}

IntentResult<ExternalActionRouter *> ProcessIntents::routerForRequests() const {
    ExternalActionRouter *router = bridge_.router();
    if (router == nullptr) {
        return IntentResult<ExternalActionRouter *>::failure(IntentError::of(Kind::unavailable));
    }
    return IntentResult<ExternalActionRouter *>::success(router);
}

std::optional<IntentError> ProcessIntents::checkLive(const ProcessEntity &process) const {
    ExternalActionTarget *target = bridge_.target();
    if (target == nullptr) {
        return IntentError::of(Kind::unavailable);
    }
    // Before the tree's first rows nothing can be told ended: the request waits for them, and the router looks
    // for the process when it carries the request out. Where none can come, nothing can be told ended either.
    if (target->liveTreeGate().isOpen() && !bridge_.liveProcesses().contains(process.processIdentity())) {
        return hasNoRows(*target) ? noRows(*target) : IntentError::of(Kind::terminated);
    }
    return std::nullopt;
}

IntentResult<IntentDone> ProcessIntents::routeForLive(const ProcessEntity &process,
                                                      const ExternalActionRequest &request) const {
    const auto router = routerForRequests();
    if (!router.ok()) {
        return IntentResult<IntentDone>::failure(*router.error);
    }
    if (const auto error = checkLive(process)) {
        return IntentResult<IntentDone>::failure(*error);
    }
    // The router asks again for the live process when it delivers, so one that ended meanwhile is left alone.
    (*router.value)->routeLater(request);
    return IntentResult<IntentDone>::success({});
}

IntentResult<IntentDone> ProcessIntents::inspect(const std::optional<ProcessEntity> &process,
                                                 const std::optional<QString> &query) const {
    if (process) {
        return routeForLive(*process, ExternalActionRequest::inspect(core::ProcessLookupQuery::byPid(
                                          static_cast<int32_t>(process->pid),
                                          static_cast<uint64_t>(process->startTimeUnixMs))));
    }
    const QString trimmed = query.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return IntentResult<IntentDone>::failure(IntentError::of(Kind::notFound));
    }
    const auto router = routerForRequests();
    if (!router.ok()) {
        return IntentResult<IntentDone>::failure(*router.error);
    }
    // A text that matches nothing still goes through: the application shows a tree search for it. A tree that
    // has no rows and will get none could only show an empty one; the caller hears why instead.
    if (ExternalActionTarget *target = bridge_.target();
        target != nullptr && target->liveTreeGate().isOpen() && hasNoRows(*target)) {
        return IntentResult<IntentDone>::failure(noRows(*target));
    }
    (*router.value)->route(ExternalActionRequest::inspect(core::ProcessLookupQuery::byPlainText(trimmed)));
    return IntentResult<IntentDone>::success({});
}

IntentResult<IntentDone> ProcessIntents::freeze(const std::optional<ProcessEntity> &process) const {
    if (process) {
        const auto selected = inspect(process, std::nullopt);
        if (!selected.ok()) {
            return selected;
        }
    }
    return later([](ExternalActionTarget &target) {
        frontThen(target, &ExternalActionTarget::freezeAndExportSnapshot);
    });
}

IntentResult<IntentDone> ProcessIntents::offerExport() const {
    return later([](ExternalActionTarget &target) { frontThen(target, &ExternalActionTarget::exportProcessTree); });
}

IntentResult<IntentDone> ProcessIntents::later(ExternalActionRouter::Work work) const {
    const auto router = routerForRequests();
    if (!router.ok() || bridge_.target() == nullptr) {
        return IntentResult<IntentDone>::failure(IntentError::of(Kind::unavailable));
    }
    (*router.value)->later(std::move(work));
    return IntentResult<IntentDone>::success({});
}

void ProcessIntents::whenLiveTree(std::function<void()> work) const {
    ExternalActionRouter *router = bridge_.router();
    if (router == nullptr || bridge_.target() == nullptr) {
        work();
        return;
    }
    router->later([alive = QPointer<QObject>(lifetime_.get()), work = std::move(work)](ExternalActionTarget &) {
        if (alive) work();
    });
}

void ProcessIntents::exportTree(ExportReply reply) const {
    // The tree as it is once it has rows; the document is taken then, on the GUI thread.
    whenLiveTree([this, reply = std::move(reply)]() mutable {
        ExternalActionTarget *target = bridge_.target();
        if (target == nullptr) {
            reply(IntentResult<ExportedProcessTree>::failure(IntentError::of(Kind::notFound)));
            return;
        }
        exportTreeOf(*target, std::move(reply));
    });
}

void ProcessIntents::exportTreeOf(ExternalActionTarget &target, ExportReply reply) const {
    using Result = IntentResult<ExportedProcessTree>;
    core::SnapshotExportOptions options;
    options.privacy = core::QlmSnapshotPrivacy::defaults();
    options.rootIdentities.reset();
    const QString appVersion = target.appVersionString();
    core::ProcessStore &store = target.processStore();
    std::optional<core::QlmSnapshotDocument> document;
    if (store.isBrowsingSavedSnapshot() && store.browsingSavedSnapshot()) {
        document = core::SnapshotExportService::exportDocument(*store.browsingSavedSnapshot(), appVersion, options);
    } else {
        document = core::SnapshotExportService::exportDocument(store, appVersion, options, clock_);
    }
    if (!document) {
        reply(Result::failure(noRows(target)));
        return;
    }
    // The rows are copied above; turning them into text is the long part and needs nothing of this thread.
    auto taken = std::make_shared<const core::QlmSnapshotDocument>(std::move(*document));
    core::FileJobs::post(QStringLiteral("automation-export"), [back = core::GuiReceiver<QObject>(lifetime_.get()),
                                                               encoder = encoder_, taken, reply = std::move(reply)] {
        auto encoded = std::make_shared<std::variant<QByteArray, core::SnapshotFileError>>(encoder(*taken));
        const QString fileName = ExportFileName::snapshotFileName(taken->capture.name);
        back.post([encoded, fileName, reply] {
            if (const auto *failure = std::get_if<core::SnapshotFileError>(encoded.get())) {
                reply(Result::failure(IntentError::of(Kind::failed, failure->message)));
                return;
            }
            reply(Result::success({std::get<QByteArray>(std::move(*encoded)), fileName}));
        });
    });
}

IntentResult<IntentDone> ProcessIntents::reveal(const ProcessEntity &process) const {
    const core::ProcessMap &live = bridge_.liveProcesses();
    if (const auto it = live.find(process.processIdentity());
        it != live.end() && filePresence_(it->second.executablePath.trimmed()) == false) {
        return IntentResult<IntentDone>::failure(IntentError::of(
            Kind::failed, core::CoreL10n::string(QStringLiteral("processControl.error.revealMissing"), QLocale())));
    }
    return routeForLive(process, ExternalActionRequest::revealExecutable(process.processIdentity()));
}

IntentResult<IntentDone> ProcessIntents::sample(const ProcessEntity &process) const {
    return routeForLive(process, ExternalActionRequest::handoffSample(process.processIdentity()));
}

IntentResult<IntentDone> ProcessIntents::end(const ProcessEntity &process, bool force) const {
    const auto signal = force ? core::ProcessControlSignalKind::forceTerminate : core::ProcessControlSignalKind::terminate;
    return routeForLive(process, ExternalActionRequest::handoffKill(process.processIdentity(), signal));
}

}  // namespace quillmoor::appkit
