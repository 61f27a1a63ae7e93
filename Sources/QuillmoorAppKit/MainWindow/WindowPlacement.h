// Where a window opens: inside the screen's available area (the panels left out), decorations included, so
// no edge reaches below or beside the screen, whatever the screen's size and scale.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace quillmoor::appkit::WindowPlacement {

struct Placement {
    QRect geometry;  // the window's own area, decorations excluded
    QSize minimum;   // the window's minimum size, smaller than asked only on a screen too small for it
};

// Offset of each further window from the one before, so a new window never hides an open one exactly.
inline constexpr int kCascadeStep = 28;

// The `alreadyOpen`-th further window: at most `wanted`, centred in `available` and moved down and right by
// one step per window already open, starting over from the centre before its frame would leave the area.
Placement place(const QRect &available, const QMargins &frame, QSize wanted, QSize minimum, int alreadyOpen);

// A frame grown to `minimum` (as far as `available` holds it) and moved inside `available`: a frame that the
// window's minimum size would push past an edge of the area is moved back in from that edge.
QRect keepInside(const QRect &frame, QSize minimum, const QRect &available);

// A window of at most `wanted` (its own area) centred over the frame `over`: no larger than `available` holds
// with `decorations` around it, and moved inside the area with that room kept. `framed` are the decorations
// the window has now (none before the window manager framed it), which the centring counts. The window's own
// area.
QRect centredOver(const QRect &over, QSize wanted, const QMargins &framed, const QMargins &decorations,
                  const QRect &available);

// The decorations the window manager drew around `window`, none before it framed the window.
QMargins decorationsOf(const QWidget &window);
// Those, or before the window is framed (and while Qt has not seen them yet) room for a title bar and thin
// borders, as a window manager draws them.
QMargins expectedDecorations(const QWidget &window);

}  // namespace quillmoor::appkit::WindowPlacement
