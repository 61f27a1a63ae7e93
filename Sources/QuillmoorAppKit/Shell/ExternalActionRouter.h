// The one way in for requests that arise outside the main window. With a target attached a request is
// delivered at once; before that only the newest request is kept and delivered on attach. A request that
// acts on the live tree (all but a document and a search) waits while the target's tree cannot take it yet,
// and so does whatever was asked after it: each is carried out once, in the order asked, on a turn of its own.
// An inspection that waits puts the keyboard in the search field at once, so that nothing typed meanwhile is
// lost, and takes it from there once it is carried out only when the user has not put it elsewhere. The
// router never keeps its target alive and reports nothing back: what goes wrong is the target's to show.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <optional>

#include "Inspection/ProcessLookupService.h"
#include "Shell/ExternalActionRequest.h"
#include "Shell/ExternalActionTarget.h"
#include "Support/GuiReceiver.h"
#include "Support/NextTurn.h"

namespace quillmoor::appkit {

class ExternalActionRouter final : public QObject {
    Q_OBJECT
public:
    explicit ExternalActionRouter(QObject *parent = nullptr);

    // Attaches the target and delivers the pending request. A target that is also a QObject is held
    // weakly; any other must be detached before it goes away.
    void attach(ExternalActionTarget *target);
    void detach();
    // The target, when one is attached and still alive.
    ExternalActionTarget *target() const;
    void consumePendingIfNeeded();

    void route(const ExternalActionRequest &request);
    void enqueue(const ExternalActionRequest &request) { route(request); }
    // Work on the target that must not run inside the caller's call (its answer goes back first, before a
    // dialog or a confirmation): on a later turn, once the live tree can take it, after everything asked
    // before it. Nothing without a target; dropped when the target is detached or gone first.
    using Work = std::function<void(ExternalActionTarget &)>;
    void later(Work work);
    // The request, routed that way.
    void routeLater(const ExternalActionRequest &request);

    const std::optional<ExternalActionRequest> &pending() const { return pending_; }
    // How many requests and pieces of work wait for the live tree or their turn.
    std::size_t waitingCount() const { return waiting_.size(); }

    // The text that stands for a query when it found nothing usable; empty for a document query.
    static QString fallbackSearchText(const core::ProcessLookupQuery &query);
    // The action that performs a control signal.
    static core::ProcessContextAction action(core::ProcessControlSignalKind signal);

private:
    // Carries out the first waiting piece of work, when its target can take it, and asks for another turn
    // for the rest.
    void takeNextWaiting();
    void wait(Work work, const ExternalActionTarget &target);
    // The request waits for the tree; an inspection that must wait for its rows sends the keyboard to the search
    // field meanwhile.
    void waitForTree(const ExternalActionRequest &request, ExternalActionTarget &target);
    // `placementsThen`: the target's count of the user's keyboard placements when the request began to wait for
    // the rows; none when it did not.
    void deliver(const ExternalActionRequest &request, ExternalActionTarget &target,
                 std::optional<uint64_t> placementsThen);
    // A plain text may name a file, and a path may name a folder or a device: that is asked on a file worker,
    // and the lookup finishes on the GUI thread with the target attached then. The keyboard goes to what was
    // found (the tree, or the search field) only when `movesKeyboard`.
    void handleInspect(const core::ProcessLookupQuery &query, bool movesKeyboard, ExternalActionTarget &target);
    void finishInspect(const core::ProcessLookupQuery &query, const core::ProcessLookupService::PathPresence &presence,
                       bool movesKeyboard, ExternalActionTarget &target);
    void searchInstead(const core::ProcessLookupQuery &query, bool movesKeyboard, ExternalActionTarget &target);
    static void openDocument(const QUrl &url, ExternalActionTarget &target);

    core::GuiReceiver<ExternalActionTarget> target_;
    std::optional<ExternalActionRequest> pending_;
    std::deque<Work> waiting_;
    core::NextTurn *waitingTurn_;
    QMetaObject::Connection gateConnection_;
};

}  // namespace quillmoor::appkit
