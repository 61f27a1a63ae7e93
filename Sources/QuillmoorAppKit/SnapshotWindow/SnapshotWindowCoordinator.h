// The session of one snapshot window: a private process store that browses the snapshot, a private
// inspector store that answers from the snapshot alone and a helper that is never there. Nothing in it
// polls, asks the system about a process, sends a signal or writes the preferences; only expansion,
// selection, subtree focus, the window's own column settings and the copy actions change anything.
#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "Control/ProcessTreeActionPolicy.h"
#include "Inspection/InspectorStore.h"
#include "Outline/ProcessTreeSession.h"
#include "Persistence/AppPreferences.h"
#include "SnapshotWindow/SnapshotReadOnlyHelper.h"
#include "Store/ProcessStore.h"
#include "Tokens/QlmDensity.h"

namespace quillmoor::appkit {

class FileManagerBackend;
class ProcessActionController;

// The platform seams of a snapshot window; each left empty gets its production form.
struct SnapshotWindowServices {
    // Clears the clipboard, then puts the text on it.
    std::function<void(const QString &)> copyText;
    // Reveal only asks the file manager to show the item; a snapshot's paths are never opened.
    std::shared_ptr<FileManagerBackend> fileManager;
    std::function<core::ProcessTreeActionPolicy::Environment()> policyEnvironment;
    // Where the inspector store runs its (instant) fetches; empty: its shared pool.
    core::InspectorStore::Executor inspectorExecutor;
    // Icon references of the snapshot are kept only when they name a file in this folder.
    std::optional<QString> iconFolder;
};

class SnapshotWindowCoordinator final : public ProcessTreeSession {
    Q_OBJECT

public:
    SnapshotWindowCoordinator(const core::SavedTreeSnapshot &snapshot, const core::RowStateMap &rowStates,
                              const std::optional<core::ProcessIdentity> &focusIdentity,
                              const std::optional<QString> &documentPath, const core::AppPreferences &preferences,
                              SnapshotWindowServices services = {}, QObject *parent = nullptr);
    ~SnapshotWindowCoordinator() override;

    const QUuid &id() const { return id_; }
    core::ProcessStore &processStore() { return *processStore_; }
    core::InspectorStore &inspectorStore() { return *inspectorStore_; }
    const core::HelperServing &helper() const { return helper_; }
    const core::SavedTreeSnapshot &snapshot() const { return snapshot_; }
    const std::optional<QString> &documentPath() const { return documentPath_; }
    design::QlmDensity preferredDensity() const { return preferredDensity_; }

    // Loads the inspector for the store's selection, or resets it when there is none to show.
    void reloadInspectorSelection();
    // Reloads only when the store's selection moved since the inspector was last loaded, however it moved.
    void followStoreSelection();

    // ProcessTreeSession
    int treeFocusToken() const override { return treeFocusToken_; }
    bool zebraStriping() const override { return zebraStriping_; }
    bool activityGutter() const override { return false; }
    bool showSubprocessCount() const override { return showSubprocessCount_; }
    QStringList processColumnOrder() const override { return processColumnOrder_; }
    QStringList hiddenProcessColumns() const override { return hiddenProcessColumns_; }
    bool networkThroughputEnabled() const override { return processStore_->hasPersistedNetworkMetrics(); }
    void requestTreeFocus() override;
    void selectProcess(std::optional<core::ProcessIdentity> identity) override;
    void exitSubtreeFocus() override;
    core::ProcessActionContext processActionContext(const core::ProcessSummary &summary) const override;
    void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) override;
    void setProcessColumnOrder(const QStringList &order) override;
    void toggleProcessColumnVisibility(const QString &identifier) override;
    void resetProcessColumns() override;

private:
    void raiseTreeFocusToken();
    // The main window's actions under a read-only policy: no live process, pin or preference is touched.
    std::unique_ptr<ProcessActionController> makeActions();

    QUuid id_;
    std::unique_ptr<core::ProcessStore> processStore_;
    std::unique_ptr<core::InspectorStore> inspectorStore_;
    SnapshotReadOnlyHelper helper_;
    core::SavedTreeSnapshot snapshot_;
    std::optional<QString> documentPath_;
    design::QlmDensity preferredDensity_;
    bool zebraStriping_;
    bool showSubprocessCount_;
    QStringList processColumnOrder_;
    QStringList hiddenProcessColumns_;
    int treeFocusToken_ = 0;
    SnapshotWindowServices services_;
    // What the inspector was last loaded or reset for.
    std::optional<std::optional<core::ProcessIdentity>> inspectedSelection_;
    std::unique_ptr<ProcessActionController> actions_;
};

}  // namespace quillmoor::appkit
