#include "Coordinator/SnapshotLibrary.h"

#include <QLocale>
#include <QPointer>

#include "Platform/GuiExecutor.h"
#include "Coordinator/PreferencesEditing.h"
#include "Platform/AlertPresenter.h"
#include "Coordinator/Presentation/RecentDocuments.h"
#include "Coordinator/Presentation/SnapshotExportPanel.h"
#include "Coordinator/SavedFilterNaming.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Documents/SnapshotExportService.h"
#include "Shell/DocumentOpening.h"
#include "Support/FileJobs.h"
#include "Localization/CoreL10n.h"
#include "Localization/LocalizedText.h"
#include "Store/ProcessStore.h"
#include "Support/AppVersion.h"
#include "Support/WallClock.h"

namespace quillmoor::appkit {

SnapshotLibrary::SnapshotLibrary(core::ProcessStore &store, PreferencesEditing &preferences, Services services,
                                 QObject *parent)
    : QObject(parent), store_(store), preferences_(preferences), services_(std::move(services)) {}

std::vector<SnapshotWindowRequest> SnapshotLibrary::consumePendingSnapshotWindowRequests() {
    std::vector<SnapshotWindowRequest> taken;
    taken.swap(pendingRequests_);
    // Only a real change: whoever drains the queue on this signal would otherwise call itself forever.
    if (!taken.empty()) emit pendingSnapshotWindowRequestsChanged();
    return taken;
}

void SnapshotLibrary::appendSnapshotWindowRequest(SnapshotWindowRequest request) {
    pendingRequests_.push_back(std::move(request));
    emit pendingSnapshotWindowRequestsChanged();
}

// Saved filters

void SnapshotLibrary::saveCurrentFilter() {
    const QString query = store_.searchQuery().trimmed();
    if (query.isEmpty() || SavedFilterNaming::containsQuery(preferences_.preferences().savedFilters, query)) return;
    core::AppPreferences updated = preferences_.preferences();
    updated.savedFilters.push_back({QUuid::createUuid(), SavedFilterNaming::nameForQuery(query), query});
    preferences_.commitPreferences(updated);
}

void SnapshotLibrary::applyFilter(const core::SavedFilter &filter) { store_.setSearchQuery(filter.query); }

void SnapshotLibrary::deleteFilter(const core::SavedFilter &filter) {
    core::AppPreferences updated = preferences_.preferences();
    std::erase_if(updated.savedFilters, [&](const core::SavedFilter &saved) { return saved.id == filter.id; });
    preferences_.commitPreferences(updated);
}

// Saved snapshots

void SnapshotLibrary::saveCurrentSnapshot() {
    if (!store_.hasLiveProcesses()) return;
    const core::WallClock &clock = *services_.clock;
    core::AppPreferences updated = preferences_.preferences();
    std::vector<core::SavedTreeSnapshot> snapshots;
    snapshots.reserve(updated.savedTreeSnapshots.size() + 1);
    snapshots.push_back(core::SavedTreeSnapshot::capture(store_, core::SavedTreeSnapshot::defaultName(clock.now()), clock));
    std::move(updated.savedTreeSnapshots.begin(), updated.savedTreeSnapshots.end(), std::back_inserter(snapshots));
    updated.savedTreeSnapshots = std::move(snapshots);
    preferences_.commitPreferences(updated);
}

void SnapshotLibrary::browseSnapshot(const core::SavedTreeSnapshot &snapshot) {
    store_.enterBrowsingSavedSnapshot(snapshot, true);
    emit browsingChanged();  // the network columns follow the browsed rows
}

void SnapshotLibrary::exitSnapshotBrowse() {
    store_.exitBrowsingSavedSnapshot();
    emit browsingChanged();
}

void SnapshotLibrary::deleteSnapshot(const core::SavedTreeSnapshot &snapshot) {
    core::AppPreferences updated = preferences_.preferences();
    std::erase_if(updated.savedTreeSnapshots,
                  [&](const core::SavedTreeSnapshot &saved) { return saved.id == snapshot.id; });
    preferences_.commitPreferences(updated);
    const auto &browsed = store_.browsingSavedSnapshot();
    if (browsed && browsed->id == snapshot.id) exitSnapshotBrowse();
}

// Snapshot documents

QString SnapshotLibrary::appVersionString() { return core::appVersion(); }

void SnapshotLibrary::exportCurrentTreeSnapshot() {
    core::SnapshotExportOptions options;
    options.focusIdentity = store_.selectedIdentity();
    options.rootIdentities = store_.visibleRootIdentities();
    options.rowStates = store_.rowStates();
    const auto document =
        core::SnapshotExportService::exportDocument(store_, appVersionString(), options, *services_.clock);
    if (!document) {
        explainNothingToExport();
        return;
    }
    services_.exportPanel->exportDocument(*document, std::nullopt);
}

void SnapshotLibrary::explainNothingToExport() {
    // The alert turns the event loop while it waits, and an export or freeze asked meanwhile (the launcher's, the
    // bus's; the menu waits behind the alert) comes here again. The alert that shows already says it all, and
    // such a request brings the main window forward, the alert above it, so it is left standing rather than
    // stacking another under it.
    if (explainingNothingToExport_) return;
    explainingNothingToExport_ = true;
    // Asked by the user or from outside before any rows came: never silently nothing.
    const QString why = services_.whyTreeHasNoRows ? services_.whyTreeHasNoRows() : QString();
    services_.alerts->present({AlertRequest::Style::informational, core::text("snapshot.export.empty.title"),
                               why.isEmpty() ? core::text("snapshot.export.empty.loading") : why,
                               {}});
    explainingNothingToExport_ = false;
}

void SnapshotLibrary::exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot) {
    const core::QlmSnapshotDocument document = core::SnapshotExportService::exportDocument(snapshot, appVersionString(), {});
    services_.exportPanel->exportDocument(document, snapshot.name);
}

void SnapshotLibrary::freezeAndExportSnapshot() {
    // The freeze stays whatever the panel's outcome (saved, cancelled, failed): the user ends it.
    if (!store_.isFrozen() && store_.hasLiveProcesses()) store_.setFrozen(true);
    exportCurrentTreeSnapshot();
}

void SnapshotLibrary::openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot) {
    appendSnapshotWindowRequest({QUuid::createUuid(), snapshot, {}, std::nullopt, std::nullopt});
}

void SnapshotLibrary::openSnapshotDocument(const QString &path) {
    // The file is read and decoded on the file worker (it may be large, slow or on a stalled mount, and a
    // stuck read must not hold up anyone else's jobs); the outcome comes back to this thread, where the
    // alert or the request is made.
    using Decoded = std::variant<core::QlmSnapshotDocument, core::SnapshotDocumentError, core::SnapshotFileError>;
    // `why`: what keeps the file from being read at all (the system's error, a folder, a device); empty when
    // it was read and is not a valid document.
    const auto finish = [this, path](const Decoded &decoded, const QString &why) {
        const QLocale locale;
        if (const auto *error = std::get_if<core::SnapshotDocumentError>(&decoded);
            error && error->kind == core::SnapshotDocumentError::Kind::unsupportedSchemaVersion) {
            services_.alerts->present({AlertRequest::Style::warning,
                                       core::CoreL10n::string(QStringLiteral("snapshot.open.error.unsupportedVersion"), locale),
                                       QString::number(error->schemaVersion),
                                       {}});
            return;
        }
        const auto *document = std::get_if<core::QlmSnapshotDocument>(&decoded);
        if (!document) {
            // Only a file that was read can be judged no snapshot; one that could not be read says why not.
            const QString headline = why.isEmpty() ? QStringLiteral("snapshot.open.error.invalid")
                                                   : QStringLiteral("snapshot.open.error.unreadable");
            services_.alerts->present(
                {AlertRequest::Style::warning, core::CoreL10n::string(headline, locale), why, {}});
            return;
        }
        appendSnapshotWindowRequest({QUuid::createUuid(), core::SnapshotDocumentCodec::savedTreeSnapshot(*document),
                                     document->capture.rowStates, document->capture.focusIdentity, path});
        services_.recentDocuments->noteDocument(path);
    };
    QPointer<SnapshotLibrary> self(this);
    core::FileJobs::post(path, [executor = services_.executor, self, path, finish] {
        auto decoded = std::make_shared<const Decoded>(core::SnapshotDocumentCodec::decodeFile(path));
        QString why;
        if (const auto *failure = std::get_if<core::SnapshotFileError>(decoded.get())) {
            why = failure->message;
        } else if (!std::holds_alternative<core::QlmSnapshotDocument>(*decoded)) {
            why = DocumentOpening::notAFileReason(path);
        }
        executor->post([self, decoded, why, finish] {
            if (self) finish(*decoded, why);
        });
    });
}

}  // namespace quillmoor::appkit
