/*
 * Carries out the Window menu's commands on whichever window activeWindow() finds at that moment;
 * no window is remembered between calls. Fill, centre and the placements share one path: reframe()
 * picks the window and its screen, a small function computes the wanted outer frame, and
 * setFrame() converts that to client geometry and applies it. The can... functions supply the
 * enabled states for menu validation.
 */
#include "Menu/WindowMenuActions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "MainWindow/WindowPlacement.h"

namespace quillmoor::appkit::WindowMenuActions {
namespace {

// Popups and tool windows are windows to Qt too, so the type test keeps an open menu from becoming
// the target.
bool isCandidate(const QWidget *widget) {
    if (!widget || !widget->isWindow() || !widget->isVisible() || widget->isMinimized()) return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// The screen that shows the window; none when it lies entirely off every screen.
QScreen *screenOf(const QWidget &window) {
    const QRect frame = window.frameGeometry();
    // A window spanning two screens belongs to the first one listed, whatever its share on each.
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(frame)) return screen;
    }
    return nullptr;
}

// Sets the outer frame; the window's own geometry excludes the decorations. A window whose minimum size is
// larger than the frame keeps its minimum and stays on the available area.
void setFrame(QWidget &window, const QRectF &frame, const QRect &available) {
    const QRect inner = window.geometry();
    const QRect decorated = window.frameGeometry();
    // Decoration thickness per side: a frame starting at x 100 with its client area at x 108 gives
    // a left margin of 8.
    const QMargins margins(inner.left() - decorated.left(), inner.top() - decorated.top(),
                           decorated.right() - inner.right(), decorated.bottom() - inner.bottom());
    const QRect outer =
        WindowPlacement::keepInside(frame.toRect(), window.minimumSize().grownBy(margins), available);
    // Leaves the maximised or full screen state first, so the new geometry applies to a normal
    // window.
    if (window.isMaximized() || window.isFullScreen()) window.showNormal();
    window.setGeometry(outer.marginsRemoved(margins));
}

// Takes compute(window, available), which returns the outer frame. Nothing happens without an
// active window, for a fixed-size one, or when it lies off every screen.
template <typename Compute>
void reframe(Compute compute) {
    QWidget *window = activeWindow();
    if (!window || !canResize()) return;
    QScreen *screen = screenOf(*window);
    if (!screen) return;
    setFrame(*window, compute(*window, QRectF(screen->availableGeometry())), screen->availableGeometry());
}

}  // namespace

QWidget *activeWindow() {
    // The active window must pass the same test; if it is a popup, the search goes on through the
    // top-level windows.
    if (QWidget *active = QApplication::activeWindow(); isCandidate(active)) return active;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (isCandidate(widget)) return widget;
    }
    return nullptr;
}

bool hasActiveWindow() { return activeWindow() != nullptr; }

bool canMinimize() {
    const QWidget *window = activeWindow();
    return window && (window->windowFlags() & Qt::WindowMinimizeButtonHint);
}

bool canZoom() {
    const QWidget *window = activeWindow();
    return window && (window->windowFlags() & Qt::WindowMaximizeButtonHint) && window->minimumSize() != window->maximumSize();
}

// Equal minimum and maximum sizes mark a fixed-size window. Freedom in one direction is enough:
// 400x300 to 400x900 counts as resizable.
bool canResize() {
    const QWidget *window = activeWindow();
    return window && window->minimumSize() != window->maximumSize();
}

bool canFullScreen() { return canResize(); }

void close() {
    if (QWidget *window = activeWindow()) window->close();
}

void minimize() {
    if (QWidget *window = activeWindow()) window->showMinimized();
}

void zoom() {
    QWidget *window = activeWindow();
    if (!window) return;
    if (window->isMaximized()) {
        window->showNormal();
    } else {
        window->showMaximized();
    }
}

void toggleFullScreen() {
    QWidget *window = activeWindow();
    if (!window || !canFullScreen()) return;
    if (window->isFullScreen()) {
        window->showNormal();
    } else {
        window->showFullScreen();
    }
}

void fill() {
    reframe([](const QWidget &, const QRectF &available) { return available; });
}

void center() {
    reframe([](const QWidget &window, const QRectF &available) {
        // Uses the size with decorations, because setFrame() expects an outer frame.
        return centeredFrame(QSizeF(window.frameGeometry().size()), available);
    });
}

void place(Placement placement) {
    reframe([placement](const QWidget &, const QRectF &available) { return frame(placement, available); });
}

// Offsets start from the area's own origin, so panels and further screens are respected. For an
// area at (0, 40) of 1920x1040, bottomRight is (960, 560) with size 960x520. Odd sizes give halves
// that setFrame() rounds.
QRectF frame(Placement placement, const QRectF &v) {
    const qreal halfW = v.width() * 0.5;
    const qreal halfH = v.height() * 0.5;
    const qreal midX = v.left() + halfW;
    const qreal midY = v.top() + halfH;
    switch (placement) {
    case Placement::leftHalf: return {v.left(), v.top(), halfW, v.height()};
    case Placement::rightHalf: return {midX, v.top(), halfW, v.height()};
    case Placement::topHalf: return {v.left(), v.top(), v.width(), halfH};
    case Placement::bottomHalf: return {v.left(), midY, v.width(), halfH};
    case Placement::topLeft: return {v.left(), v.top(), halfW, halfH};
    case Placement::topRight: return {midX, v.top(), halfW, halfH};
    case Placement::bottomLeft: return {v.left(), midY, halfW, halfH};
    case Placement::bottomRight: return {midX, midY, halfW, halfH};
    }
    return v;
}

// An 800x600 window in an area at (0, 40) of 1920x1040 lands at (560, 260). One 2500 wide is cut
// to 1920 and starts at the left edge.
QRectF centeredFrame(const QSizeF &windowSize, const QRectF &available) {
    const qreal width = std::min(windowSize.width(), available.width());
    const qreal height = std::min(windowSize.height(), available.height());
    return {available.center().x() - width * 0.5, available.center().y() - height * 0.5, width, height};
}

}  // namespace quillmoor::appkit::WindowMenuActions
