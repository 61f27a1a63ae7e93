// The coordinator's diagnostics: its state as one record, and the report with the helper's part.
#include <QPointer>

#include "Coordinator/AppCoordinator.h"
#include "Diagnostics/AppDiagnosticsBuilder.h"

namespace quillmoor::appkit {

// Gathers the coordinator's state into one record and turns it into a report or plain text. The
// text version wraps the callback version, which first waits for the helper's report and then
// calls the const overload to build the result. The state is therefore read when the helper
// answers, not when the report was asked for.
core::AppCoordinatorSnapshot AppCoordinator::diagnosticsSnapshot() const {
    return {.appVersion = appVersionString(),
            .pollingIntervalMs = preferences_.pollingIntervalMs,
            .pollingPresentationState = QString::fromLatin1(core::rawValue(polling_->presentationState())),
            .processCount = static_cast<int64_t>(processStore_->liveProcessesByIdentity().size()),
            .isFrozen = processStore_->isFrozen(),
            .pendingStructuralCount = processStore_->pendingStructuralCount(),
            .networkThroughputEnabled = preferences_.networkThroughputEnabled,
            .networkThroughputStatus = processStore_->networkThroughputStatus(),
            .networkThroughputDiagnostics = processStore_->networkThroughputDiagnostics()};
}

QString AppCoordinator::noHelperClientReport() {
    return QStringLiteral("Privileged helper: no helper client in this run");
}

void AppCoordinator::buildDiagnosticsReport(std::function<void(core::AppDiagnosticsReport)> done) {
    QPointer<AppCoordinator> self(this);
    services_.helperDiagnostics([self, done = std::move(done)](const QString &helperReport) {
        // Wrapping the text in an optional selects the const overload. If the coordinator has gone
        // by then, done is not called at all, so a caller must not count on an answer.
        if (self && done) done(self->buildDiagnosticsReport(std::optional(helperReport)));
    });
}

void AppCoordinator::buildDiagnosticsText(std::function<void(QString)> done) {
    buildDiagnosticsReport([done = std::move(done)](const core::AppDiagnosticsReport &report) {
        if (done) done(report.plainText());
    });
}

core::AppDiagnosticsReport AppCoordinator::buildDiagnosticsReport(std::optional<QString> helperReport) const {
    // Stays optional down to the builder, so a report can be built without a timing.
    const std::optional<core::PollPhaseTiming> timing = telemetry_->lastPollPhaseTiming();
    core::AppDiagnosticsSources sources;
    sources.clock = services_.clock;
    return core::AppDiagnosticsBuilder::build(diagnosticsSnapshot(), std::move(helperReport), timing, sources);
}

}  // namespace quillmoor::appkit
