/*
 * Computes window rectangles that fit a screen area, keeping apart the window's own area and the
 * outer frame with its decorations. Sizes are cut down first and positions are chosen afterwards,
 * since a position can only be kept inside once the size fits. The functions take all their input
 * as arguments and move no window themselves.
 */
#include "MainWindow/WindowPlacement.h"

#include <algorithm>

#include <QStyle>
#include <QWidget>

namespace quillmoor::appkit::WindowPlacement {

Placement place(const QRect &available, const QMargins &frame, QSize wanted, QSize minimum, int alreadyOpen) {
    // A frame wider or taller than the area would give a negative size, hence the floor of one
    // pixel.
    const QSize room = available.marginsRemoved(frame).size().expandedTo(QSize(1, 1));
    Placement result;
    result.minimum = minimum.boundedTo(room);
    const QSize size = wanted.boundedTo(room).expandedTo(result.minimum);
    const QSize outer = size.grownBy(frame);
    const QPoint centred(available.left() + (available.width() - outer.width()) / 2,
                         available.top() + (available.height() - outer.height()) / 2);
    // How many steps fit before the frame would cross the right or the bottom edge.
    const int slackX = available.right() - (centred.x() + outer.width() - 1);
    const int slackY = available.bottom() - (centred.y() + outer.height() - 1);
    // For a 1000 by 800 area at the origin, no frame and an 800 by 600 window, the centre position
    // is (100, 100) and both slacks are 100. That gives 100 / 28 + 1 = 4 steps, so with five
    // windows open the offset is 5 % 4 = 1 step, 28 pixels.
    const int steps = std::max(0, std::min(slackX, slackY) / kCascadeStep) + 1;
    const int offset = (std::max(0, alreadyOpen) % steps) * kCascadeStep;
    const QPoint outerTopLeft = centred + QPoint(offset, offset);
    result.geometry = QRect(outerTopLeft + QPoint(frame.left(), frame.top()), size);
    return result;
}

QRect keepInside(const QRect &frame, QSize minimum, const QRect &available) {
    // Bounding comes last, so the area wins over the minimum. It also keeps the upper limits of
    // the clamps below from falling under the lower ones, which std::clamp requires.
    const QSize size = frame.size().expandedTo(minimum).boundedTo(available.size());
    const int x = std::clamp(frame.x(), available.left(), available.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), available.top(), available.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

QRect centredOver(const QRect &over, QSize wanted, const QMargins &framed, const QMargins &decorations,
                  const QRect &available) {
    const QSize size = wanted.boundedTo(available.marginsRemoved(decorations).size().expandedTo(QSize(1, 1)));
    QRect frame(QPoint(), size.grownBy(framed));
    frame.moveCenter(over.center());
    // Where the centred frame leaves room for the decorations still to come, it stays as it is.
    const QMargins toCome = decorations - framed;
    // The empty minimum is an invalid QSize of -1 by -1, so it enlarges nothing.
    const QRect inside = keepInside(frame.marginsAdded(toCome), {}, available).marginsRemoved(toCome);
    return inside.marginsRemoved(framed);
}

QMargins decorationsOf(const QWidget &window) {
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QMargins expectedDecorations(const QWidget &window) {
    const QMargins framed = decorationsOf(window);
    // All four margins being zero is taken as not framed yet.
    if (!framed.isNull()) return framed;
    const int border = 4;
    return {border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + border, border,
            border};
}

}  // namespace quillmoor::appkit::WindowPlacement
