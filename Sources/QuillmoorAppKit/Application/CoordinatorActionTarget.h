// The application coordinator as the target of requests from outside the main window (documents,
// desktop actions, D-Bus intents). A QObject, so the router and the intent bridge notice when it goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "Shell/ExternalActionTarget.h"

namespace quillmoor::appkit {

class AppCoordinator;

class CoordinatorActionTarget final : public QObject, public ExternalActionTarget {
    Q_OBJECT
public:
    // `mainWindow` may go before this object; raising it is then a no-op.
    CoordinatorActionTarget(AppCoordinator &coordinator, QWidget *mainWindow, QObject *parent = nullptr);

    core::ProcessStore &processStore() override;
    bool freezeOnSelection() const override;
    core::HelperReachability helperReachability() const override;
    QString appVersionString() const override;

    void activateApplication() override;
    void orderFrontMainWindow() override;
    void requestSearchFocus() override;
    void requestTreeFocus() override;
    void reloadInspectorSelection() override;

    void openSnapshotDocument(const QString &localPath) override;
    void sampleProcess(const core::ProcessSummary &summary) override;
    void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) override;
    void revealExecutable(const core::ProcessSummary &summary) override;
    void freezeAndExportSnapshot() override;
    void exportProcessTree() override;

private:
    AppCoordinator &coordinator_;
    QPointer<QWidget> mainWindow_;
};

}  // namespace quillmoor::appkit
