// The sixteen process actions for one window's tree, under the one availability policy the menus show.
// The main window and every snapshot window each own one; a snapshot window's is read-only.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "Control/ProcessActionAvailability.h"
#include "Control/ProcessContextAction.h"
#include "Control/ProcessControlSignalKind.h"
#include "Actions/ProcessActionServices.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {
class HelperServing;
class ProcessStore;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class AlertPresenter;
class FailureAlerts;
class GuiExecutor;
class ProcessTreeSession;

// What a window lets the actions do beyond the availability rules.
struct ProcessActionPolicy {
    // A read-only window (a saved snapshot) never acts on a live process, the pins or the subtree focus, and
    // reports nothing: whatever the availability rules say, those actions have no effect there.
    bool readOnly = false;
    // The reference a window opened from a document copies; otherwise the browsed snapshot's name.
    std::optional<QString> documentPath;

    static ProcessActionPolicy live() { return {}; }
    static ProcessActionPolicy readOnlySnapshot(std::optional<QString> documentPath) {
        return {true, std::move(documentPath)};
    }
};

class ProcessActionController final : public QObject {
    Q_OBJECT

public:
    // The store, the session and the helper (which may be null) must outlive the controller. `alerts` and
    // `executor` are needed only by a live policy; each seam left empty gets its production form on first use.
    ProcessActionController(core::ProcessStore &store, ProcessTreeSession &session, core::HelperServing *helper,
                            ProcessActionPolicy policy, ProcessActionServices services,
                            std::shared_ptr<AlertPresenter> alerts, std::shared_ptr<GuiExecutor> executor,
                            QObject *parent = nullptr);
    ~ProcessActionController() override;

    core::HelperReachability helperReachability() const;
    // A process's window can be brought forward here (X11 with an EWMH window manager); asked per menu.
    bool canActivateWindows() const;
    // The summary of the selected identity in the current rows; none when nothing is selected or it is gone.
    std::optional<core::ProcessSummary> selectedSummary() const;
    core::ProcessActionAvailability availability(const core::ProcessSummary &summary) const;
    core::ProcessActionAvailability availabilityForSelectedProcess() const;

    // A disabled action is a silent no-op on every path, however it was reached.
    void perform(core::ProcessContextAction action, const core::ProcessSummary &summary);

    void togglePin(const core::ProcessIdentity &identity);
    void togglePinSelected();
    void quitSelectedProcess();
    // The row's own identity only: a process that took over the pid is someone else.
    void focusSubtree(const core::ProcessSummary &summary);
    void expandSubtree(const core::ProcessSummary &summary);
    void collapseSubtree(const core::ProcessSummary &summary);
    void copyPID(const core::ProcessSummary &summary);
    void copyName(const core::ProcessSummary &summary);
    void copyExecutablePath(const core::ProcessSummary &summary);
    void copySigningIdentity(const core::ProcessSummary &summary);
    void copySnapshotReference(const core::ProcessSummary &summary);
    void revealExecutable(const core::ProcessSummary &summary);
    void tryShowApp(const core::ProcessSummary &summary);
    void sampleProcess(const core::ProcessSummary &summary);
    // Confirms, then signals the exact identity if it is still alive; the outcome arrives later. The row is
    // taken as a copy: a caller's row may live in a poll's map that polls during the confirmation free.
    void sendControlSignal(core::ProcessControlSignalKind kind, core::ProcessSummary summary);

signals:
    // The pinned set changed; the owner keeps it in the preferences.
    void pinsChanged();
    // The selection or the subtree focus moved; the owner brings the inspector in line.
    void selectionMoved();
    // The helper-required alert's settings button.
    void settingsWindowRequested();

private:
    ProcessActionServices &services() const;
    // The exact identity is among the live rows (not a browsed snapshot's).
    bool isStillLive(const core::ProcessIdentity &identity) const;
    void finishControlSignal(const core::ProcessControlServiceResult &result, bool helperInstalled);
    // One alert per kind of failure at a time; a repeat counts into the open one.
    void showFailure(const QString &message);

    core::ProcessStore &store_;
    ProcessTreeSession &session_;
    core::HelperServing *helper_;
    ProcessActionPolicy policy_;
    // Filled on first use, which a const reader may be.
    mutable ProcessActionServices services_;
    std::shared_ptr<AlertPresenter> alerts_;
    std::shared_ptr<FailureAlerts> failures_;
    std::shared_ptr<GuiExecutor> executor_;
};

}  // namespace quillmoor::appkit
