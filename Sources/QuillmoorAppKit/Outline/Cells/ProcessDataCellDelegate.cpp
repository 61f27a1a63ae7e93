/*
 * Draws a data cell as one elided line of text and measures how wide a column that text needs.
 * Painting, shownText, textWidth and sizeHint all take font and insets from cellText, so what is
 * measured matches what is drawn; changing one of them alone could cut off text that was reckoned
 * to fit. The colour is chosen separately, by textColor.
 */
#include "Outline/Cells/ProcessDataCellDelegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include "Model/ProcessStatus.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Outline/Cells/QlmTreeColors.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {

namespace {

// How a cell's text is set: the state word in caption type, centred with equal insets; figures in the figure
// font, right-aligned a little further from the next column.
struct CellText {
    QFont font;
    int leading;
    int trailing;
};

CellText cellText(bool isState, const QFont &base) {
    if (isState) return {design::TypeTokens::font(design::TypeTokens::caption, base), 4, 4};
    return {ProcessDataCellDelegate::figureFont(base), 4, 6};
}

QString elided(const CellText &set, const QString &text, int cellWidth) {
    // A figure in a cell 60 wide has 50 for its text, after insets of 4 and 6.
    return QFontMetrics(set.font).elidedText(text, Qt::ElideRight, cellWidth - set.leading - set.trailing);
}

}  // namespace

// A selected row in a widget without keyboard focus does not count, so its text keeps the ordinary
// colours.
bool isEmphasizedSelection(const QStyleOptionViewItem &option) {
    return option.state.testFlag(QStyle::State_Selected) && option.widget != nullptr && option.widget->hasFocus();
}

QFont ProcessDataCellDelegate::figureFont(const QFont &base) {
    QFont font = base;
    // A base of 13 points gives 12. A font sized in pixels reports a point size of -1 and keeps
    // its size.
    if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 12.0 / 13.0);
    font.setWeight(QFont::Normal);
    return font;
}

QColor ProcessDataCellDelegate::textColor(const QModelIndex &index, const QPalette &palette, bool emphasizedSelection) {
    if (emphasizedSelection) return palette.color(QPalette::Active, QPalette::HighlightedText);
    if (index.column() == ProcessColumnLayout::logicalIndex(ProcessColumn::state)) {
        const QVariant raw = index.data(StatusRole);
        // A missing or unrecognised status falls back to the secondary label colour.
        const auto status = raw.isValid() ? core::processStatusFromRaw(raw.toUInt()) : std::nullopt;
        return status ? QlmTreeColors::status(*status, palette) : QlmTreeColors::secondaryLabel(palette);
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

void ProcessDataCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const bool isState = index.column() == ProcessColumnLayout::logicalIndex(ProcessColumn::state);
    const CellText set = cellText(isState, option.font);
    // The same insets that elided() subtracts, so the shortened text fits this area.
    const QRect area = option.rect.adjusted(set.leading, 0, -set.trailing, 0);
    painter->save();
    painter->setFont(set.font);
    painter->setPen(textColor(index, option.palette, isEmphasizedSelection(option)));
    const Qt::Alignment alignment = (isState ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
    painter->drawText(area, static_cast<int>(alignment) | Qt::TextSingleLine,
                      elided(set, text, option.rect.width()));
    painter->restore();
}

QString ProcessDataCellDelegate::shownText(ProcessColumn column, const QString &text, const QFont &base, int cellWidth) {
    return elided(cellText(column == ProcessColumn::state, base), text, cellWidth);
}

int ProcessDataCellDelegate::textWidth(ProcessColumn column, const QString &text, const QFont &base) {
    const CellText set = cellText(column == ProcessColumn::state, base);
    // Rounded up from the exact advance, which eliding compares with: the whole-pixel advance can fall a
    // fraction short of it, and a column at that width showed "23:59:…".
    return static_cast<int>(std::ceil(QFontMetricsF(set.font).horizontalAdvance(text))) + set.leading + set.trailing;
}

QSize ProcessDataCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // An index outside the known columns is measured as pid, with a figure's font and insets. The
    // height does not depend on the text.
    const ProcessColumn column = ProcessColumnLayout::columnAt(index.column()).value_or(ProcessColumn::pid);
    return {textWidth(column, index.data(Qt::DisplayRole).toString(), option.font), rowHeight_};
}

}  // namespace quillmoor::appkit
