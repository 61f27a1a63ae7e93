#include "SnapshotWindow/SnapshotWindowOpener.h"

#include "Coordinator/AppCoordinator.h"

namespace quillmoor::appkit {

SnapshotWindowOpener::SnapshotWindowOpener(SnapshotWindowParts parts, QObject *parent)
    : QObject(parent), parts_(std::move(parts)) {}

SnapshotWindowOpener::~SnapshotWindowOpener() {
    for (SnapshotWindow *window : openWindows()) delete window;
}

SnapshotWindow *SnapshotWindowOpener::open(const SnapshotWindowRequest &request, const core::AppPreferences &preferences) {
    auto *window = new SnapshotWindow(request, preferences, parts_);
    std::erase_if(windows_, [](const QPointer<SnapshotWindow> &w) { return w.isNull(); });
    windows_.emplace_back(window);
    window->show();
    emit windowOpened(window);
    return window;
}

std::vector<SnapshotWindow *> SnapshotWindowOpener::openPending(AppCoordinator &coordinator) {
    std::vector<SnapshotWindow *> opened;
    // Taking the queue announces a change of it; that announcement finds nothing left to open.
    if (draining_ || coordinator.pendingSnapshotWindowRequests().empty()) return opened;
    draining_ = true;
    const std::vector<SnapshotWindowRequest> requests = coordinator.consumePendingSnapshotWindowRequests();
    draining_ = false;
    for (const SnapshotWindowRequest &request : requests) opened.push_back(open(request, coordinator.preferences()));
    return opened;
}

void SnapshotWindowOpener::follow(AppCoordinator &coordinator) {
    connect(&coordinator, &AppCoordinator::pendingSnapshotWindowRequestsChanged, this,
            [this, &coordinator] { openPending(coordinator); });
    openPending(coordinator);
}

std::vector<SnapshotWindow *> SnapshotWindowOpener::openWindows() const {
    std::vector<SnapshotWindow *> open;
    for (const QPointer<SnapshotWindow> &window : windows_) {
        if (window) open.push_back(window.data());
    }
    return open;
}

}  // namespace quillmoor::appkit
