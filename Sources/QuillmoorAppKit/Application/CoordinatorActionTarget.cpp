#include "Application/CoordinatorActionTarget.h"

#include "Coordinator/AppCoordinator.h"
#include "Platform/ActivationToken.h"

namespace quillmoor::appkit {

CoordinatorActionTarget::CoordinatorActionTarget(AppCoordinator &coordinator, QWidget *mainWindow, QObject *parent)
    : QObject(parent), coordinator_(coordinator), mainWindow_(mainWindow) {}

core::ProcessStore &CoordinatorActionTarget::processStore() { return coordinator_.processStore(); }

bool CoordinatorActionTarget::freezeOnSelection() const { return coordinator_.preferences().freezeOnSelection; }

core::HelperReachability CoordinatorActionTarget::helperReachability() const {
    return coordinator_.helperReachability();
}

QString CoordinatorActionTarget::appVersionString() const { return AppCoordinator::appVersionString(); }

void CoordinatorActionTarget::activateApplication() {
    // The application has one main window: activating the application is showing it again when hidden.
    QWidget *window = mainWindow_.data();
    if (window != nullptr && !window->isVisible()) window->show();
}

void CoordinatorActionTarget::orderFrontMainWindow() {
    QWidget *window = mainWindow_.data();
    if (window == nullptr) return;
    // Out of the minimised state only: a maximised or full-screen window comes back as it was.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    // The window manager decides; with focus-stealing prevention it may only mark the window urgent, unless
    // the request carried the launcher's activation token.
    ActivationToken::activate(window);
}

void CoordinatorActionTarget::requestSearchFocus() { coordinator_.focusSearch(); }

void CoordinatorActionTarget::requestTreeFocus() { coordinator_.requestTreeFocus(); }

void CoordinatorActionTarget::reloadInspectorSelection() { coordinator_.reloadInspectorSelection(); }

void CoordinatorActionTarget::openSnapshotDocument(const QString &localPath) {
    coordinator_.openSnapshotDocument(localPath);
}

void CoordinatorActionTarget::sampleProcess(const core::ProcessSummary &summary) {
    coordinator_.sampleProcess(summary);
}

void CoordinatorActionTarget::performProcessAction(core::ProcessContextAction action,
                                                   const core::ProcessSummary &summary) {
    // The coordinator re-checks the action policy and asks for confirmation before any signal.
    coordinator_.performProcessAction(action, summary);
}

void CoordinatorActionTarget::revealExecutable(const core::ProcessSummary &summary) {
    coordinator_.revealExecutable(summary);
}

void CoordinatorActionTarget::freezeAndExportSnapshot() { coordinator_.freezeAndExportSnapshot(); }

void CoordinatorActionTarget::exportProcessTree() { coordinator_.exportCurrentTreeSnapshot(); }

}  // namespace quillmoor::appkit
