/*
 * Works out a row's background as a list of filled rectangles and paints them. stateFor() gathers
 * what the view and model know about a row into a plain state, fills() turns that state into
 * rectangles without touching a painter, and paint() draws them in list order. Because later fills
 * lie over earlier ones, the order in which fills() adds them is part of the result.
 */
#include "Outline/Cells/RowChrome.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QTreeView>

#include <algorithm>

#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/QlmTreeColors.h"
#include "Tokens/ColorTokens.h"

namespace quillmoor::appkit {

using core::RowPresentationState;

namespace {

QColor labelAtAlpha(const QPalette &palette, double alpha) {
    // Read from the active group, so stripes and hover keep their base colour when the window is
    // inactive.
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor selectionColor(const RowChromeState &state, const QPalette &palette) {
    if (state.isKeyboardFocusedRow) return palette.color(QPalette::Active, QPalette::Highlight);
    // Without keyboard focus the selection stays visible but quiet, as an inactive list shows it.
    return labelAtAlpha(palette, design::ColorTokens::isDark(palette) ? 0.16 : 0.10);
}

}  // namespace

std::vector<RowFill> RowChrome::fills(const RowChromeState &state, const QRect &bounds, const QPalette &palette) {
    std::vector<RowFill> out;
    // Added first, so a pending-spawn tint lies over the selection rather than under it.
    if (state.selected) out.push_back({bounds, selectionColor(state, palette)});
    switch (state.presentationState) {
    case RowPresentationState::staleDead:
    case RowPresentationState::snapshotEnded:
        break;
    case RowPresentationState::pendingSpawned: {
        // A row 200 wide is tinted over 60, one 40 wide over all 40.
        const QRect tint(bounds.x(), bounds.y(), std::min(bounds.width(), 60), bounds.height());
        out.push_back({tint, QlmTreeColors::named(QStringLiteral("qlm.delta.spawned.bg"), palette)});
        break;
    }
    case RowPresentationState::live:
        if (state.selected) break;
        // Odd indexes are striped, so row 0 stays plain and row 1 gets the first stripe. Hover can
        // be added on top of it.
        if (state.zebraStriping && state.zebraStripeIndex % 2 == 1) out.push_back({bounds, labelAtAlpha(palette, 0.05)});
        if (state.isHovered && !state.suppressHoverWhenKeyboardFocused) out.push_back({bounds, labelAtAlpha(palette, 0.08)});
        break;
    }
    return out;
}

void RowChrome::paint(QPainter &painter, const QRect &bounds, const RowChromeState &state, const QPalette &palette) {
    for (const RowFill &fill : fills(state, bounds, palette)) painter.fillRect(fill.rect, fill.color);
}

RowChromeState RowChrome::stateFor(const QTreeView &view, const QModelIndex &index, int visualRow, bool hovered,
                                   bool zebraStriping) {
    RowChromeState state;
    // The state is read from column 0 whichever column the index is in; without a valid value the
    // row keeps the default, live.
    const QVariant presentation = index.siblingAtColumn(0).data(RowStateRole);
    if (presentation.isValid()) state.presentationState = static_cast<RowPresentationState>(presentation.toInt());
    const QItemSelectionModel *selection = view.selectionModel();
    state.selected = selection != nullptr && selection->isRowSelected(index.row(), index.parent());
    const bool focused = view.hasFocus();
    state.isKeyboardFocusedRow = state.selected && focused;
    state.suppressHoverWhenKeyboardFocused = focused;
    state.isHovered = hovered;
    state.zebraStriping = zebraStriping;
    // A negative row counts as 0, which has no stripe.
    state.zebraStripeIndex = std::max(visualRow, 0);
    return state;
}

}  // namespace quillmoor::appkit
