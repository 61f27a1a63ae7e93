// A plain QTreeView that paints the outline's row chrome before its cells, as the real outline does; used by
// the cell gallery and the repaint benchmark. `hoveredRow` stands in for pointer tracking.
#pragma once

#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include "OutlineCells/RowChrome.h"

namespace quillmoor::appkit::testing {

class ChromeTreeView final : public QTreeView {
public:
    using QTreeView::QTreeView;

    bool zebraStriping = true;
    QModelIndex hoveredRow;

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const int height = std::max(1, indexRowSizeHint(index) > 0 ? indexRowSizeHint(index) : option.rect.height());
        const int visualRow = (option.rect.top() + verticalOffset()) / height;
        const bool hovered = hoveredRow.isValid() && hoveredRow.row() == index.row() && hoveredRow.parent() == index.parent();
        const RowChromeState state = RowChrome::stateFor(*this, index, visualRow, hovered, zebraStriping);
        RowChrome::paint(*painter, QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), state,
                         palette());
        QTreeView::drawRow(painter, option, index);
    }
};

}  // namespace quillmoor::appkit::testing
