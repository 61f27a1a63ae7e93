// The one way in for requests that arise outside the main window. With a target attached a request is
// delivered at once; before that only the newest request is kept and delivered on attach. The router
// never keeps its target alive and reports nothing back: what goes wrong is the target's to show.
#pragma once

#include <QObject>

#include <optional>

#include "Inspection/ProcessLookupService.h"
#include "Shell/ExternalActionRequest.h"
#include "Shell/ExternalActionTarget.h"
#include "Support/GuiReceiver.h"

namespace quillmoor::appkit {

class ExternalActionRouter final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Attaches the target and delivers the pending request. A target that is also a QObject is held
    // weakly; any other must be detached before it goes away.
    void attach(ExternalActionTarget *target);
    void detach();
    // The target, when one is attached and still alive.
    ExternalActionTarget *target() const;
    void consumePendingIfNeeded();

    void route(const ExternalActionRequest &request);
    void enqueue(const ExternalActionRequest &request) { route(request); }

    const std::optional<ExternalActionRequest> &pending() const { return pending_; }

    // The text that stands for a query when it found nothing usable; empty for a document query.
    static QString fallbackSearchText(const core::ProcessLookupQuery &query);
    // The action that performs a control signal.
    static core::ProcessContextAction action(core::ProcessControlSignalKind signal);

private:
    void deliver(const ExternalActionRequest &request, ExternalActionTarget &target);
    // A plain text may name a file, and a path may name a folder or a device: that is asked on a file worker,
    // and the lookup finishes on the GUI thread with the target attached then.
    void handleInspect(const core::ProcessLookupQuery &query, ExternalActionTarget &target);
    void finishInspect(const core::ProcessLookupQuery &query, const core::ProcessLookupService::PathPresence &presence,
                       ExternalActionTarget &target);
    void searchInstead(const core::ProcessLookupQuery &query, ExternalActionTarget &target);
    static void openDocument(const QUrl &url, ExternalActionTarget &target);

    core::GuiReceiver<ExternalActionTarget> target_;
    std::optional<ExternalActionRequest> pending_;
};

}  // namespace quillmoor::appkit
