#include "Shell/ExternalActionRouter.h"

#include <QStringList>

#include "Inspection/PathPresenceQuery.h"
#include "Shell/DocumentOpening.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

using core::ProcessLookupQuery;
using core::ProcessLookupStatus;

ExternalActionRouter::ExternalActionRouter(QObject *parent)
    : QObject(parent), waitingTurn_(new core::NextTurn([this] { takeNextWaiting(); }, this)) {}

void ExternalActionRouter::attach(ExternalActionTarget *target) {
    if (target != target_.get()) {
        detach();
        target_.reset(target);
        if (target != nullptr) {
            gateConnection_ =
                connect(&target->liveTreeGate(), &LiveTreeGate::opened, waitingTurn_, &core::NextTurn::schedule);
        }
    }
    consumePendingIfNeeded();
}

void ExternalActionRouter::detach() {
    disconnect(gateConnection_);
    target_.reset();
    waiting_.clear();
    waitingTurn_->cancel();
}

ExternalActionTarget *ExternalActionRouter::target() const { return target_.get(); }

void ExternalActionRouter::consumePendingIfNeeded() {
    if (target() == nullptr || !pending_) {
        return;
    }
    // Cleared before delivery, so a request routed while delivering is not lost or delivered twice.
    const ExternalActionRequest request = std::move(*pending_);
    pending_.reset();
    route(request);
}

void ExternalActionRouter::route(const ExternalActionRequest &request) {
    ExternalActionTarget *current = target();
    if (current == nullptr) {
        pending_ = request;
        return;
    }
    // A document and the search field need nothing of the tree; anything else waits for the tree and for what
    // was asked before it.
    if (request.kind == ExternalActionRequest::Kind::openSnapshot || request.kind == ExternalActionRequest::Kind::search ||
        (waiting_.empty() && current->liveTreeGate().isOpen())) {
        deliver(request, *current, std::nullopt);
        return;
    }
    waitForTree(request, *current);
}

void ExternalActionRouter::waitForTree(const ExternalActionRequest &request, ExternalActionTarget &target) {
    std::optional<uint64_t> placementsThen;
    if (request.kind == ExternalActionRequest::Kind::inspect && !target.liveTreeGate().isOpen()) {
        // The user may type at once: the keyboard goes to the search field now, which needs no rows, and the
        // lookup follows them.
        target.activateApplication();
        target.orderFrontMainWindow();
        target.requestSearchFocusKeepingText();
        placementsThen = target.userKeyboardPlacements();
    }
    wait([this, request, placementsThen](ExternalActionTarget &current) { deliver(request, current, placementsThen); },
         target);
}

void ExternalActionRouter::later(Work work) {
    if (ExternalActionTarget *current = target()) wait(std::move(work), *current);
}

void ExternalActionRouter::wait(Work work, const ExternalActionTarget &target) {
    waiting_.push_back(std::move(work));
    if (target.liveTreeGate().isOpen()) waitingTurn_->schedule();
}

void ExternalActionRouter::routeLater(const ExternalActionRequest &request) {
    if (ExternalActionTarget *current = target()) waitForTree(request, *current);
}

void ExternalActionRouter::takeNextWaiting() {
    ExternalActionTarget *current = target();
    if (current == nullptr) {
        waiting_.clear();
        return;
    }
    if (waiting_.empty() || !current->liveTreeGate().isOpen()) return;
    Work work = std::move(waiting_.front());
    waiting_.pop_front();
    // The next one gets a turn of its own, also while this one holds a dialog open.
    if (!waiting_.empty()) waitingTurn_->schedule();
    work(*current);
}

QString ExternalActionRouter::fallbackSearchText(const ProcessLookupQuery &query) {
    switch (query.kind) {
    case ProcessLookupQuery::Kind::pid: return QStringLiteral("pid:") + QString::number(query.pid);
    case ProcessLookupQuery::Kind::name:
    case ProcessLookupQuery::Kind::executablePath:
    case ProcessLookupQuery::Kind::bundleIdentifier:
    case ProcessLookupQuery::Kind::plainText: return query.text;
    case ProcessLookupQuery::Kind::snapshotFile: return {};
    }
    return {};
}

core::ProcessContextAction ExternalActionRouter::action(core::ProcessControlSignalKind signal) {
    switch (signal) {
    case core::ProcessControlSignalKind::terminate: return core::ProcessContextAction::quit;
    case core::ProcessControlSignalKind::forceTerminate: return core::ProcessContextAction::forceQuit;
    case core::ProcessControlSignalKind::suspend: return core::ProcessContextAction::suspend;
    case core::ProcessControlSignalKind::resume: return core::ProcessContextAction::resume;
    }
    return core::ProcessContextAction::quit;
}

void ExternalActionRouter::openDocument(const QUrl &url, ExternalActionTarget &target) {
    // Only a file on this machine is a document; nothing is ever fetched for an outside request.
    if (url.isLocalFile()) {
        target.openSnapshotDocument(url.toLocalFile());
    }
}

void ExternalActionRouter::deliver(const ExternalActionRequest &request, ExternalActionTarget &target,
                                   std::optional<uint64_t> placementsThen) {
    target.activateApplication();
    if (request.kind != ExternalActionRequest::Kind::openSnapshot) {
        target.orderFrontMainWindow();
    }
    core::ProcessStore &store = target.processStore();
    const auto live = [&store](const core::ProcessIdentity &identity) -> std::optional<core::ProcessSummary> {
        const auto &map = store.liveProcessesByIdentity();
        const auto it = map.find(identity);
        return it == map.end() ? std::nullopt : std::optional(it->second);
    };
    switch (request.kind) {
    case ExternalActionRequest::Kind::openSnapshot: openDocument(request.url, target); return;
    case ExternalActionRequest::Kind::inspect: {
        // A request that waited for the rows leaves the keyboard where the user has put it meanwhile.
        const bool movesKeyboard = !placementsThen || *placementsThen == target.userKeyboardPlacements();
        handleInspect(request.query, movesKeyboard, target);
        return;
    }
    case ExternalActionRequest::Kind::search:
        // Without a text of its own the request only moves the keyboard: what the user typed stays, and so
        // does the cursor after it, so that the next key goes on from there.
        if (request.text.isEmpty()) {
            target.requestSearchFocusKeepingText();
            return;
        }
        store.setSearchQuery(request.text);
        target.requestSearchFocus();
        return;
    case ExternalActionRequest::Kind::handoffSample:
        if (const auto summary = live(request.identity)) {
            store.select(summary->identity);
            target.reloadInspectorSelection();
            target.sampleProcess(*summary);
        }
        return;
    case ExternalActionRequest::Kind::handoffKill:
        if (const auto summary = live(request.identity)) {
            // Selected first, so the inspector shows the process while the user is asked to confirm.
            store.select(summary->identity);
            target.reloadInspectorSelection();
            target.performProcessAction(action(request.signal), *summary);
        }
        return;
    case ExternalActionRequest::Kind::revealExecutable:
        if (const auto summary = live(request.identity)) {
            target.revealExecutable(*summary);
        }
        return;
    }
}

void ExternalActionRouter::handleInspect(const ProcessLookupQuery &query, bool movesKeyboard,
                                         ExternalActionTarget &target) {
    if (query.kind == ProcessLookupQuery::Kind::executablePath) {
        // A file handed over that no process could run (a folder, a device) cannot be looked up: it goes the
        // way of a document, whose alert says why it cannot be opened, instead of into an empty search.
        core::FileJobs::post(query.text, [back = core::GuiReceiver<ExternalActionRouter>(this), query, movesKeyboard] {
            const bool notAFile = !DocumentOpening::notAFileReason(query.text).isEmpty();
            back.post([query, notAFile, movesKeyboard](ExternalActionRouter &router) {
                ExternalActionTarget *current = router.target();
                if (current == nullptr) return;
                if (notAFile) {
                    openDocument(QUrl::fromLocalFile(query.text), *current);
                } else {
                    router.finishInspect(query, {}, movesKeyboard, *current);
                }
            });
        });
        return;
    }
    if (!core::ProcessLookupService::needsPathPresence(query)) {
        finishInspect(query, {}, movesKeyboard, target);
        return;
    }
    core::askPathPresence(query.text, this, [query, movesKeyboard](ExternalActionRouter &router, const auto &presence) {
        if (ExternalActionTarget *current = router.target()) router.finishInspect(query, presence, movesKeyboard, *current);
    });
}

void ExternalActionRouter::finishInspect(const ProcessLookupQuery &query,
                                         const core::ProcessLookupService::PathPresence &presence,
                                         bool movesKeyboard, ExternalActionTarget &target) {
    core::ProcessStore &store = target.processStore();
    const ProcessLookupStatus status = core::ProcessLookupService::resolve(
        query, store.liveProcessesByIdentity(), target.helperReachability().isReachable, presence);
    switch (status.kind) {
    case ProcessLookupStatus::Kind::found: {
        if (target.freezeOnSelection() && !store.isFrozen()) {
            store.setFrozen(true);
        }
        store.select(status.matches.front().identity);
        target.reloadInspectorSelection();
        if (movesKeyboard) target.requestTreeFocus();
        return;
    }
    case ProcessLookupStatus::Kind::multipleMatches: {
        // Several names joined would be a search that matches nothing: one shared name is searched as
        // itself, different names fall back to the words the request came with.
        QStringList names;
        for (const core::ProcessSummary &match : status.matches) {
            if (!names.contains(match.name)) {
                names << match.name;
            }
        }
        if (names.size() != 1) {
            searchInstead(query, movesKeyboard, target);
            return;
        }
        store.setSearchQuery(names.front());
        if (movesKeyboard) target.requestSearchFocus();
        return;
    }
    case ProcessLookupStatus::Kind::openSnapshot: openDocument(status.url, target); return;
    case ProcessLookupStatus::Kind::terminated:
    case ProcessLookupStatus::Kind::notFound:
    case ProcessLookupStatus::Kind::restricted:
    case ProcessLookupStatus::Kind::helperRequired: searchInstead(query, movesKeyboard, target); return;
    }
}

void ExternalActionRouter::searchInstead(const ProcessLookupQuery &query, bool movesKeyboard,
                                         ExternalActionTarget &target) {
    const QString text = fallbackSearchText(query);
    if (text.isEmpty()) {
        return;
    }
    target.processStore().setSearchQuery(core::ProcessLookupService::searchQuery(text));
    if (movesKeyboard) target.requestSearchFocus();
}

}  // namespace quillmoor::appkit
