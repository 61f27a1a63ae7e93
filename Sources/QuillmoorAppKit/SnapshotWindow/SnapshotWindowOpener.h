// Turns snapshot window requests into open windows: one window per request, in order, each with the
// preferences of the moment it opens, placed within the screen's available area; a request for a saved
// snapshot whose window is open brings that window forward instead. The application drains its
// coordinator's queue through here.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

#include "SnapshotWindow/SnapshotWindow.h"

namespace quillmoor::appkit {

class AppCoordinator;

class SnapshotWindowOpener final : public QObject {
    Q_OBJECT
public:
    explicit SnapshotWindowOpener(SnapshotWindowParts parts = {}, QObject *parent = nullptr);
    // Closes the windows still open: they do not outlive the application that opened them.
    ~SnapshotWindowOpener() override;

    // Builds and shows the window (it deletes itself when closed), or brings forward the open window of the
    // same saved snapshot and returns it.
    SnapshotWindow *open(const SnapshotWindowRequest &request, const core::AppPreferences &preferences);
    // Takes the whole queue, then opens its windows in queue order.
    std::vector<SnapshotWindow *> openPending(AppCoordinator &coordinator);
    // Opens what is queued now and, from then on, whatever is queued later.
    void follow(AppCoordinator &coordinator);

    // The windows opened here that are still open, oldest first.
    std::vector<SnapshotWindow *> openWindows() const;

signals:
    void windowOpened(SnapshotWindow *window);

private:
    SnapshotWindowParts parts_;
    std::vector<QPointer<SnapshotWindow>> windows_;
    bool draining_ = false;
};

}  // namespace quillmoor::appkit
