// Paints the figure columns right-aligned in tabular digits, and the state column's status word centred in
// its status colour.
#pragma once

#include <QStyledItemDelegate>

#include "Outline/Cells/ProcessColumnLayout.h"

namespace quillmoor::appkit {

class ProcessDataCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setRowHeight(int height) { rowHeight_ = height; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Text colour of a cell: the status colour for a stopped or zombie state word, secondary text for other
    // state words, the label colour for figures; highlighted text on the keyboard-focused selected row.
    static QColor textColor(const QModelIndex &index, const QPalette &palette, bool emphasizedSelection);
    static QFont figureFont(const QFont &base);
    // The width a cell of `column` needs to show `text` whole, in the font and with the insets it is drawn with
    // under a view whose font is `base`.
    static int textWidth(ProcessColumn column, const QString &text, const QFont &base);
    // `text` as a cell of `column` that is `cellWidth` wide shows it: shortened with an ellipsis when it does not
    // fit, as painting does.
    static QString shownText(ProcessColumn column, const QString &text, const QFont &base, int cellWidth);

private:
    int rowHeight_ = 26;
};

// True when a row is drawn with the emphasized (keyboard-focused) selection.
bool isEmphasizedSelection(const QStyleOptionViewItem &option);

}  // namespace quillmoor::appkit
