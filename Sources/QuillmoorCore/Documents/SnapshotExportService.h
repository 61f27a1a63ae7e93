// Builds snapshot documents from saved snapshots (and the tree on screen), applying the privacy options.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "Documents/QlmSnapshotDocument.h"
#include "Documents/SnapshotExportOptions.h"
#include "Snapshots/SavedTreeSnapshot.h"

namespace quillmoor::core {

class ProcessStore;
class WallClock;

class SnapshotExportService {
public:
    // This machine: its host name, the kernel's major.minor.patch and the build's architecture.
    static QlmSnapshotHostSummary hostSummary();
    // The tree on screen: the browsed snapshot's rows while browsing, else the live rows with their network
    // figures. None when there are no live rows and nothing is browsed. May build the store's display tree.
    static std::optional<QlmSnapshotDocument> exportDocument(ProcessStore &store, const QString &appVersion,
                                                             const SnapshotExportOptions &options);
    static std::optional<QlmSnapshotDocument> exportDocument(ProcessStore &store, const QString &appVersion,
                                                             const SnapshotExportOptions &options, const WallClock &clock);
    // Always a document; its capture time is the snapshot's, not the export's.
    static QlmSnapshotDocument exportDocument(const SavedTreeSnapshot &snapshot, const QString &appVersion,
                                              const SnapshotExportOptions &options);

    // The uid written when user names are left out: the kernel's overflow uid ("nobody"), never root's 0.
    static constexpr uint32_t kAnonymousUid = 65534;
    static std::vector<ProcessSummary> applyPrivacy(std::vector<ProcessSummary> rows, const QlmSnapshotPrivacy &privacy);
    // Rows whose parent is 0 or not among the rows, by pid ascending (stable for equal pids).
    static std::vector<ProcessIdentity> rootIdentities(const std::vector<ProcessSummary> &rows);
    // One entry per option row state, ordered by identity so the same options write the same file.
    static std::vector<QlmSnapshotRowState> rowStateEntries(const SnapshotExportOptions &options);
    // "major.minor.patch" from a kernel release such as "6.1.0-18-amd64"; missing parts are 0.
    static QString osVersionFromRelease(const QString &release);
    static QString buildArchitecture();

private:
    static QlmSnapshotDocument assemble(std::vector<ProcessSummary> rows, std::vector<ProcessIdentity> roots, QString name,
                                        std::optional<ProcessIdentity> focus, const QDateTime &capturedAt,
                                        const QString &appVersion, const SnapshotExportOptions &options);
};

}  // namespace quillmoor::core
