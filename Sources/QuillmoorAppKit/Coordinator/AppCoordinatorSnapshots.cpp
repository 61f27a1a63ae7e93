// Saved filters and snapshots in the preferences, snapshot documents in and out, and the diagnostics state.
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include "Bridge/NativeCoreClient.h"
#include "Coordinator/GuiExecutor.h"
#include "Coordinator/AppCoordinator.h"
#include "Platform/AlertPresenter.h"
#include "Coordinator/Presentation/RecentDocuments.h"
#include "Coordinator/Presentation/SnapshotExportPanel.h"
#include "Coordinator/SavedFilterNaming.h"
#include "Diagnostics/AppDiagnosticsBuilder.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Documents/SnapshotExportService.h"
#include "Localization/CoreL10n.h"
#include "Support/AppVersion.h"
#include "Support/WallClock.h"

namespace quillmoor::appkit {

// Saved filters

void AppCoordinator::saveCurrentFilter() {
    const QString query = processStore_->searchQuery().trimmed();
    // The query was trimmed first, so one of spaces alone counts as empty, and surrounding blanks
    // don't make a second entry of a query already saved.
    if (query.isEmpty() || SavedFilterNaming::containsQuery(preferences_.savedFilters, query)) return;
    core::AppPreferences updated = preferences_;
    // The fresh id is what deleteFilter matches on, so two filters can't be confused by their name
    // or query.
    updated.savedFilters.push_back({QUuid::createUuid(), SavedFilterNaming::nameForQuery(query), query});
    commitPreferences(updated);
}

void AppCoordinator::applyFilter(const core::SavedFilter &filter) { processStore_->setSearchQuery(filter.query); }

void AppCoordinator::deleteFilter(const core::SavedFilter &filter) {
    core::AppPreferences updated = preferences_;
    // Edits a copy and commits it, as the other preference changes here do; a filter that was
    // already removed matches nothing and the list stays as it was.
    std::erase_if(updated.savedFilters, [&](const core::SavedFilter &saved) { return saved.id == filter.id; });
    commitPreferences(updated);
}

// Saved snapshots

void AppCoordinator::saveCurrentSnapshot() {
    // Without live rows there is nothing to capture, so no empty entry is stored.
    if (!processStore_->hasLiveProcesses()) return;
    const core::WallClock &clock = *services_.clock;
    core::AppPreferences updated = preferences_;
    // Builds a new list so that the newest snapshot comes first: with B and A stored, saving C
    // gives C, B, A. The old entries are moved, not copied, which is fine because they belong to
    // the local copy of the preferences.
    std::vector<core::SavedTreeSnapshot> snapshots;
    snapshots.reserve(updated.savedTreeSnapshots.size() + 1);
    snapshots.push_back(core::SavedTreeSnapshot::capture(*processStore_, core::SavedTreeSnapshot::defaultName(clock.now()), clock));
    std::move(updated.savedTreeSnapshots.begin(), updated.savedTreeSnapshots.end(), std::back_inserter(snapshots));
    updated.savedTreeSnapshots = std::move(snapshots);
    commitPreferences(updated);
}

void AppCoordinator::browseSnapshot(const core::SavedTreeSnapshot &snapshot) {
    processStore_->enterBrowsingSavedSnapshot(snapshot, true);
    emit sessionChanged();  // the network columns follow the browsed rows
}

void AppCoordinator::exitSnapshotBrowse() {
    processStore_->exitBrowsingSavedSnapshot();
    // Sent on leaving too, so that the network columns return to the state of the live rows.
    emit sessionChanged();
}

void AppCoordinator::deleteSnapshot(const core::SavedTreeSnapshot &snapshot) {
    core::AppPreferences updated = preferences_;
    std::erase_if(updated.savedTreeSnapshots,
                  [&](const core::SavedTreeSnapshot &saved) { return saved.id == snapshot.id; });
    commitPreferences(updated);
    const auto &browsed = processStore_->browsingSavedSnapshot();
    // Deleting the snapshot on screen also ends browsing and brings the live tree back; deleting a
    // different one leaves the view alone.
    if (browsed && browsed->id == snapshot.id) exitSnapshotBrowse();
}

// Snapshot documents

QString AppCoordinator::appVersionString() { return core::appVersion(); }

std::optional<QString> AppCoordinator::exportCurrentTreeSnapshot() {
    core::SnapshotExportOptions options;
    // Selection, visible roots and row states travel with the document, so that a window opened
    // from it can restore the focus and the row states.
    options.focusIdentity = processStore_->selectedIdentity();
    options.rootIdentities = processStore_->visibleRootIdentities();
    options.rowStates = processStore_->rowStates();
    const auto document =
        core::SnapshotExportService::exportDocument(*processStore_, appVersionString(), options, *services_.clock);
    // An empty result means that nothing was saved, whether no document could be made or the panel
    // returned no path; freezeAndExportSnapshot relies on this to decide about thawing.
    if (!document) return std::nullopt;
    return services_.exportPanel->exportDocument(*document, std::nullopt);
}

void AppCoordinator::exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) {
    const core::QlmSnapshotDocument document = core::SnapshotExportService::exportDocument(snapshot, appVersionString(), {});
    // A saved snapshot already has a name to offer the panel, unlike the live export, which passes
    // none.
    services_.exportPanel->exportDocument(document, snapshot.name);
}

void AppCoordinator::freezeAndExportSnapshot() {
    // True just when this call does the freezing. A tree that was already frozen gives false and
    // so stays frozen after a cancelled export; a successful export leaves the tree frozen in both
    // cases.
    const bool froze = !processStore_->isFrozen() && processStore_->hasLiveProcesses();
    if (froze) processStore_->setFrozen(true);
    // Nothing saved (cancelled, or the write failed): the tree goes back to how the request found it, unless
    // the user changed the freeze while the panel was open.
    if (!exportCurrentTreeSnapshot() && froze && processStore_->isFrozen()) processStore_->setFrozen(false);
}

void AppCoordinator::openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) {
    // Each request gets its own id, even for a snapshot that was opened before. The empty fields
    // are the row states, the focus and the file path, which only a document from disk supplies.
    appendSnapshotWindowRequest({QUuid::createUuid(), snapshot, {}, std::nullopt, std::nullopt});
}

void AppCoordinator::openSnapshotDocument(const QString &path) {
    // The file is read and decoded on a worker (it may be large, slow or on a stalled mount); the outcome
    // comes back to this thread, where the alert or the request is made.
    using Decoded = std::variant<core::QlmSnapshotDocument, core::SnapshotDocumentError, core::SnapshotFileError>;
    // Captures the bare this, so it must run on the GUI thread and only after the QPointer check
    // in the posted task below.
    const auto finish = [this, path](const Decoded &decoded) {
        const QLocale locale;
        // A file with an unsupported schema version is told apart from a damaged one, and the
        // alert shows the version number found in it.
        if (const auto *error = std::get_if<core::SnapshotDocumentError>(&decoded);
            error && error->kind == core::SnapshotDocumentError::Kind::unsupportedSchemaVersion) {
            services_.alerts->present({AlertRequest::Style::warning,
                                       core::CoreL10n::string(QStringLiteral("snapshot.open.error.unsupportedVersion"), locale),
                                       QString::number(error->schemaVersion),
                                       {}});
            return;
        }
        // Whatever is left without a document, be it another decoding error or a file that could
        // not be read, gets the same general message.
        const auto *document = std::get_if<core::QlmSnapshotDocument>(&decoded);
        if (!document) {
            services_.alerts->present({AlertRequest::Style::warning,
                                       core::CoreL10n::string(QStringLiteral("snapshot.open.error.invalid"), locale),
                                       {},
                                       {}});
            return;
        }
        appendSnapshotWindowRequest({QUuid::createUuid(), core::SnapshotDocumentCodec::savedTreeSnapshot(*document),
                                     document->capture.rowStates, document->capture.focusIdentity, path});
        // Noted only after a successful decode, so a file that failed to open doesn't enter the
        // recent documents.
        services_.recentDocuments->noteDocument(path);
    };
    // Made here and tested only in the posted task, because a QPointer check on the worker could
    // be outdated a moment later when the GUI thread destroys the coordinator.
    QPointer<AppCoordinator> self(this);
    QThreadPool::globalInstance()->start([executor = services_.executor, self, path, finish] {
        // Shared because the posted std::function must be copyable; copying it then copies a
        // pointer and not a decoded tree that may be large.
        auto decoded = std::make_shared<const Decoded>(core::SnapshotDocumentCodec::decodeFile(path));
        executor->post([self, decoded, finish] {
            if (self) finish(*decoded);
        });
    });
}

// Diagnostics

core::AppCoordinatorSnapshot AppCoordinator::diagnosticsSnapshot() const {
    // The count comes from the live rows, so it describes the running system even while a saved
    // snapshot is browsed.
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
        // The helper's answer may come after the coordinator has gone; the report is then dropped
        // and done is not called.
        if (self && done) done(self->buildDiagnosticsReport(std::optional(helperReport)));
    });
}

core::AppDiagnosticsReport AppCoordinator::buildDiagnosticsReport(std::optional<QString> helperReport) const {
    std::optional<core::PollPhaseTiming> timing;
    // Only the native client offers phase timings here. With a different telemetry source the cast
    // gives null and the report is built without a timing.
    if (const auto *engine = dynamic_cast<const core::NativeCoreClient *>(telemetry_.get())) {
        timing = engine->lastPollPhaseTiming();
    }
    core::AppDiagnosticsSources sources;
    sources.clock = services_.clock;
    return core::AppDiagnosticsBuilder::build(diagnosticsSnapshot(), std::move(helperReport), timing, sources);
}

}  // namespace quillmoor::appkit
