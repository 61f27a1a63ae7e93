/*
 * Places the parts of a name cell from both ends: dot, mark, icon and gutter from the left,
 * restricted and count from the right. The name gets what is left between them.
 */
#include "Outline/Cells/NameCellLayout.h"

#include <algorithm>

#include "Outline/Cells/ActivityGutter.h"

namespace quillmoor::appkit {

namespace {
QRectF centredBox(double x, const QRectF &cell, double width, double height) {
    return {x, cell.center().y() - height / 2, width, height};
}
}  // namespace

NameCellLayout NameCellLayout::compute(const QRectF &cell, double dotDiameter, bool gutterEnabled, double countWidth) {
    NameCellLayout out;
    out.statusDot = centredBox(cell.left() + 2, cell, dotDiameter, dotDiameter);
    out.mark = centredBox(out.statusDot.right() + 4, cell, 10, 10);
    out.icon = centredBox(out.statusDot.right() + 18, cell, 16, 16);
    out.gutter = centredBox(out.icon.right() + 4, cell, gutterEnabled ? ActivityGutter::width : 0, ActivityGutter::height);
    out.restricted = centredBox(cell.right() - 4 - 14, cell, 14, 14);
    out.count = centredBox(out.restricted.left() - 4 - countWidth, cell, countWidth, cell.height());
    // With a cell from 0 to 280, a dot of 8, the gutter on and no count, the name runs from 82 to
    // 252; in a narrow cell its width stops at 0.
    const double nameLeft = out.gutter.right() + 6;
    const double nameRight = out.count.left() - 6;
    out.name = QRectF(nameLeft, cell.top(), std::max(0.0, nameRight - nameLeft), cell.height());
    return out;
}

}  // namespace quillmoor::appkit
