// The Window menu's operations on the application's active window: close, minimise, zoom, full screen,
// fill, centre and the eight placements on the screen's available area. X11 window managers honour the
// geometry; on Wayland the placements are best effort.
#pragma once

#include <QRectF>
#include <QSizeF>

class QWidget;

namespace quillmoor::appkit::WindowMenuActions {

enum class Placement { leftHalf, rightHalf, topHalf, bottomHalf, topLeft, topRight, bottomLeft, bottomRight };

// The application's active window, else the first visible top-level window that is not minimised.
QWidget *activeWindow();

bool hasActiveWindow();
bool canMinimize();
bool canZoom();
bool canResize();
bool canFullScreen();

void close();
void minimize();
void zoom();  // maximise, or back to the normal size
void toggleFullScreen();
void fill();
void center();
void place(Placement placement);

// The frames, in screen coordinates with y growing downwards ("top" is the upper part of `available`).
QRectF frame(Placement placement, const QRectF &available);
// The window's size, capped at the available area, centred in it.
QRectF centeredFrame(const QSizeF &windowSize, const QRectF &available);

}  // namespace quillmoor::appkit::WindowMenuActions
