/*
 * Follows a host widget through three levels: the widget, its top-level widget and that one's
 * native window. Events filtered on the two widgets lead to watchTopLevel(), which finds the
 * current window and hands it to bind(); signals and events of the bound window lead to
 * recompute(), which reports the state. The native window can appear late or be replaced, so the
 * lookup is repeated on each show, hide, window-id or parent change.
 */
#include "MainWindow/MainWindowPresentationObserver.h"

#include <QEvent>

namespace quillmoor::appkit {

MainWindowPresentationObserver::MainWindowPresentationObserver(QWidget *host, QObject *parent)
    : QObject(parent), host_(host) {
    if (host_) {
        host_->installEventFilter(this);
        watchTopLevel();
    }
}

MainWindowPresentationObserver::~MainWindowPresentationObserver() {
    unbind();
    // When the host is its own top level, the constructor's filter on it serves both roles.
    // watchTopLevel() keeps the same distinction, since removing that filter would lose the host's
    // later ParentChange events.
    if (topLevel_ && topLevel_ != host_) {
        topLevel_->removeEventFilter(this);
    }
}

void MainWindowPresentationObserver::watchTopLevel() {
    QWidget *top = host_ ? host_->window() : nullptr;
    if (top != topLevel_) {
        if (topLevel_ && topLevel_ != host_) {
            topLevel_->removeEventFilter(this);
        }
        topLevel_ = top;
        if (topLevel_ && topLevel_ != host_) {
            topLevel_->installEventFilter(this);
        }
    }
    // Runs even when the top level is the same, because its native window may have been created or
    // replaced since; the handle is null until there is one.
    bind(topLevel_ ? topLevel_->windowHandle() : nullptr);
}

void MainWindowPresentationObserver::bind(QWindow *window) {
    // A window already bound is only reported again; connecting a second time would double every
    // later report.
    if (window == window_) {
        recompute();
        return;
    }
    unbind();
    window_ = window;
    if (!window_) {
        return;
    }
    // Exposure has no signal of its own; it arrives as an event to the window.
    window_->installEventFilter(this);
    connections_ << connect(window_, &QWindow::activeChanged, this, &MainWindowPresentationObserver::recompute)
                 << connect(window_, &QWindow::visibilityChanged, this, &MainWindowPresentationObserver::recompute)
                 << connect(window_, &QWindow::windowStateChanged, this, &MainWindowPresentationObserver::recompute)
                 << connect(window_, &QObject::destroyed, this, [this] { unbind(); });
    recompute();
}

void MainWindowPresentationObserver::unbind() {
    for (const QMetaObject::Connection &c : std::as_const(connections_)) {
        disconnect(c);
    }
    connections_.clear();
    // Already null when the window's destroyed() signal leads here, as Qt clears QPointers before
    // emitting it.
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = nullptr;
}

WindowPresentationFacts MainWindowPresentationObserver::currentFacts() const {
    QWindow *window = window_ ? window_.data() : (topLevel_ ? topLevel_->windowHandle() : nullptr);
    if (!window) {
        return {};
    }
    return {.minimized = (window->windowStates() & Qt::WindowMinimized) != 0,
            .visible = window->isVisible(),
            .active = window->isActive(),
            .exposed = window->isExposed()};
}

void MainWindowPresentationObserver::recompute() {
    QWindow *window = window_ ? window_.data() : (topLevel_ ? topLevel_->windowHandle() : nullptr);
    if (!window) {
        return;
    }
    // Sent on every call, also when the state equals the last one reported, so receivers must
    // accept repeats.
    emit presentationReported(presentationState(currentFacts()));
}

bool MainWindowPresentationObserver::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == host_) {
            watchTopLevel();  // the content moved into another window
        }
        break;
    case QEvent::WinIdChange:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == topLevel_ || watched == host_) {
            watchTopLevel();
        }
        break;
    case QEvent::Expose:
    case QEvent::Move:
        if (watched == window_.data()) {
            recompute();
        }
        break;
    default:
        break;
    }
    // The events are only observed: the base class returns false, so they go on to their target.
    return QObject::eventFilter(watched, event);
}

}  // namespace quillmoor::appkit
