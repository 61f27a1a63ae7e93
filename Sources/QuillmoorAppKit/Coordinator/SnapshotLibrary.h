// The user's saved filters and saved tree snapshots (kept in the preferences), snapshot documents in and
// out, and the queue of snapshot windows waiting for the main window to open them.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Coordinator/SnapshotWindowRequest.h"
#include "Persistence/AppPreferences.h"

namespace quillmoor::core {
class ProcessStore;
class WallClock;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class AlertPresenter;
class GuiExecutor;
class PreferencesEditing;
class RecentDocuments;
class SnapshotExportPanel;

class SnapshotLibrary final : public QObject {
    Q_OBJECT

public:
    struct Services {
        const core::WallClock *clock = nullptr;
        std::shared_ptr<AlertPresenter> alerts;
        std::shared_ptr<SnapshotExportPanel> exportPanel;
        std::shared_ptr<RecentDocuments> recentDocuments;
        std::shared_ptr<GuiExecutor> executor;
        // Why the live tree has no rows, when an export finds none (empty: the tree is still loading).
        std::function<QString()> whyTreeHasNoRows;
    };

    // The store and the preferences must outlive the library; every service must be set.
    SnapshotLibrary(core::ProcessStore &store, PreferencesEditing &preferences, Services services,
                    QObject *parent = nullptr);

    // Saved filters
    void saveCurrentFilter();
    void applyFilter(const core::SavedFilter &filter);
    void deleteFilter(const core::SavedFilter &filter);

    // Saved snapshots
    void saveCurrentSnapshot();
    void browseSnapshot(const core::SavedTreeSnapshot &snapshot);
    void exitSnapshotBrowse();
    void deleteSnapshot(const core::SavedTreeSnapshot &snapshot);

    // Snapshot documents and windows
    static QString appVersionString();
    // Offers the panel; when there is nothing to export, tells the user why instead (one such alert at a time).
    void exportCurrentTreeSnapshot();
    void exportSavedSnapshot(const core::SavedTreeSnapshot &snapshot);
    // Freezes a live tree and offers the export; the tree stays frozen until the user unfreezes it. A tree
    // without rows is not frozen: the user is told why there is nothing to export.
    void freezeAndExportSnapshot();
    void openSavedSnapshotWindow(const core::SavedTreeSnapshot &snapshot);
    // Reads and decodes the document on a worker; the request, or the alert, follows on the GUI thread.
    void openSnapshotDocument(const QString &path);

    const std::vector<SnapshotWindowRequest> &pendingSnapshotWindowRequests() const { return pendingRequests_; }
    std::vector<SnapshotWindowRequest> consumePendingSnapshotWindowRequests();

signals:
    // A saved snapshot is browsed, or the live tree is back.
    void browsingChanged();
    void pendingSnapshotWindowRequestsChanged();

private:
    void appendSnapshotWindowRequest(SnapshotWindowRequest request);
    // One alert at a time: a request made while it shows leaves it as it is.
    void explainNothingToExport();

    core::ProcessStore &store_;
    PreferencesEditing &preferences_;
    Services services_;
    std::vector<SnapshotWindowRequest> pendingRequests_;
    bool explainingNothingToExport_ = false;
};

}  // namespace quillmoor::appkit
