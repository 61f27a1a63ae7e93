// Where each part of a name cell goes. Placement does not depend on what is shown: a hidden part keeps its
// room, so names line up whatever marks their neighbours carry.
#pragma once

#include <QRectF>

namespace quillmoor::appkit {

struct NameCellLayout {
    QRectF statusDot;
    QRectF mark;  // the pin, and under it the new-process mark
    QRectF icon;
    QRectF gutter;
    QRectF name;
    QRectF count;
    QRectF restricted;

    // `cell` is the column's rectangle after the tree's indentation; `countWidth` the width of the count's text
    // (0 when there is none). The gutter takes its 28 pixels whenever it is enabled.
    static NameCellLayout compute(const QRectF &cell, double dotDiameter, bool gutterEnabled, double countWidth);
};

}  // namespace quillmoor::appkit
