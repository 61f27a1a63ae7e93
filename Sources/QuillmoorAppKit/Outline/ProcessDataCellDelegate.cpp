/*
 * Draws the text of the outline's data cells: figures right-aligned in a slightly smaller font,
 * the state centred in the caption font and coloured by status. paint() draws text only, and takes
 * its font and colour from the helpers above it.
 */
#include "Outline/ProcessDataCellDelegate.h"

#include <QPainter>
#include <QWidget>

#include "Model/ProcessStatus.h"
#include "Outline/ProcessTreeRoles.h"
#include "Outline/ProcessColumnLayout.h"
#include "Outline/QlmTreeColors.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {

// A selected row in a view without focus does not count, so its cells keep their ordinary colours.
bool isEmphasizedSelection(const QStyleOptionViewItem &option) {
    return option.state.testFlag(QStyle::State_Selected) && option.widget != nullptr && option.widget->hasFocus();
}

QFont ProcessDataCellDelegate::figureFont(const QFont &base) {
    QFont font = base;
    // A 13 pt base gives 12 pt. A font sized in pixels reports a point size of -1 and keeps its
    // size.
    if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 12.0 / 13.0);
    font.setWeight(QFont::Normal);
    return font;
}

QColor ProcessDataCellDelegate::textColor(const QModelIndex &index, const QPalette &palette, bool emphasizedSelection) {
    if (emphasizedSelection) return palette.color(QPalette::Active, QPalette::HighlightedText);
    if (index.column() == ProcessColumnLayout::logicalIndex(ProcessColumn::state)) {
        const QVariant raw = index.data(StatusRole);
        // A missing or unknown status falls back to the secondary label colour.
        const auto status = raw.isValid() ? core::processStatusFromRaw(raw.toUInt()) : std::nullopt;
        return status ? QlmTreeColors::status(*status, palette) : QlmTreeColors::secondaryLabel(palette);
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

void ProcessDataCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const bool isState = index.column() == ProcessColumnLayout::logicalIndex(ProcessColumn::state);
    const QFont font = isState ? design::TypeTokens::font(design::TypeTokens::caption, option.font) : figureFont(option.font);
    const QRect area = option.rect.adjusted(4, 0, isState ? -4 : -6, 0);
    const QFontMetrics metrics(font);
    painter->save();
    painter->setFont(font);
    painter->setPen(textColor(index, option.palette, isEmphasizedSelection(option)));
    const Qt::Alignment alignment = (isState ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
    // The text is shortened at its end first; right-aligned text that is too wide would otherwise
    // lose its leading digits.
    painter->drawText(area, static_cast<int>(alignment) | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

QSize ProcessDataCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QFontMetrics metrics(figureFont(option.font));
    // The 10 pixels are the insets paint() leaves around a figure, 4 on the left and 6 on the
    // right.
    return {metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 10, rowHeight_};
}

}  // namespace quillmoor::appkit
