// The background of one outline row: selection, the pending-spawn tint, zebra stripes and hover. The view's
// drawRow paints it before the cells; the cells paint no background of their own.
#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>

#include <vector>

#include "Model/RowPresentationState.h"

class QPainter;
class QTreeView;
class QModelIndex;

namespace quillmoor::appkit {

struct RowChromeState {
    core::RowPresentationState presentationState = core::RowPresentationState::live;
    bool selected = false;
    bool isKeyboardFocusedRow = false;  // selected while the outline has keyboard focus
    bool isHovered = false;
    bool suppressHoverWhenKeyboardFocused = false;  // the outline has keyboard focus
    bool zebraStriping = false;
    int zebraStripeIndex = 0;
    bool operator==(const RowChromeState &) const = default;
};

struct RowFill {
    QRect rect;
    QColor color;
    bool operator==(const RowFill &) const = default;
};

class RowChrome {
public:
    // The fills in painting order. A pending-spawn row is tinted over at most its first 60 pixels and gets
    // no stripe or hover; ended rows get nothing but the selection; a selected row gets no stripe or hover.
    static std::vector<RowFill> fills(const RowChromeState &state, const QRect &bounds, const QPalette &palette);
    static void paint(QPainter &painter, const QRect &bounds, const RowChromeState &state, const QPalette &palette);

    // The state of a row as a QTreeView shows it: presentation from RowStateRole, selection
    // from the view's selection model, keyboard focus from the view having focus, and `visualRow` as the
    // stripe index. `hovered` is the view's own pointer tracking.
    static RowChromeState stateFor(const QTreeView &view, const QModelIndex &index, int visualRow, bool hovered,
                                   bool zebraStriping);
};

}  // namespace quillmoor::appkit
