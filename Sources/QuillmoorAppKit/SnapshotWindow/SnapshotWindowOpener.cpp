#include "SnapshotWindow/SnapshotWindowOpener.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "Coordinator/AppCoordinator.h"
#include "MainWindow/WindowPlacement.h"

namespace quillmoor::appkit {

SnapshotWindowOpener::SnapshotWindowOpener(SnapshotWindowParts parts, QObject *parent)
    : QObject(parent), parts_(std::move(parts)) {}

SnapshotWindowOpener::~SnapshotWindowOpener() {
    for (SnapshotWindow *window : openWindows()) delete window;
}

namespace {

// The screen the user works on: the active window's, else the primary one.
QScreen *workingScreen() {
    if (QWidget *active = QApplication::activeWindow(); active && active->screen()) return active->screen();
    return QGuiApplication::primaryScreen();
}

// The decorations the window manager puts around a window, as seen on a window it already framed; before a
// window is shown its own frame is not known yet.
QMargins decorationsAround(const QWidget *framed) {
    if (!framed || !framed->isVisible()) return {};
    const QRect inner = framed->geometry();
    const QRect outer = framed->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void bringForward(QWidget &window) {
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
}

}  // namespace

SnapshotWindow *SnapshotWindowOpener::open(const SnapshotWindowRequest &request, const core::AppPreferences &preferences) {
    std::erase_if(windows_, [](const QPointer<SnapshotWindow> &w) { return w.isNull(); });
    // A saved snapshot has one window: asking again brings it forward. A document opens afresh each time.
    if (!request.documentPath) {
        for (SnapshotWindow *open : openWindows()) {
            const SnapshotWindowCoordinator &shown = open->coordinator();
            if (!shown.documentPath() && shown.snapshot().id == request.snapshot.id) {
                bringForward(*open);
                return open;
            }
        }
    }
    auto *window = new SnapshotWindow(request, preferences, parts_);
    if (QScreen *screen = workingScreen()) {
        const WindowPlacement::Placement placement =
            WindowPlacement::place(screen->availableGeometry(), decorationsAround(QApplication::activeWindow()),
                                           SnapshotWindow::kDefaultSize, SnapshotWindow::kMinimumSize,
                                           static_cast<int>(windows_.size()));
        window->setMinimumSize(placement.minimum);
        window->setGeometry(placement.geometry);
    }
    windows_.emplace_back(window);
    window->show();
    emit windowOpened(window);
    return window;
}

std::vector<SnapshotWindow *> SnapshotWindowOpener::openPending(AppCoordinator &coordinator) {
    std::vector<SnapshotWindow *> opened;
    // Taking the queue announces a change of it; that announcement finds nothing left to open.
    SnapshotLibrary &library = coordinator.snapshotLibrary();
    if (draining_ || library.pendingSnapshotWindowRequests().empty()) return opened;
    draining_ = true;
    const std::vector<SnapshotWindowRequest> requests = library.consumePendingSnapshotWindowRequests();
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
