/*
 * Draws the model's lines as wrapping text and keeps each row as tall as its text needs. The
 * delegate paints a cell, and neededRowHeight measures it with the same font, margin, padding and
 * label drop; the two must stay in step, or text is clipped or leaves a gap. Heights are worked
 * out again when the model resets, rows arrive or change, the value column changes width, or the
 * font changes. fittedWidth_ holds the value column's width at the last full fit.
 */
#include "Inspector/InspectorLinesView.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "Inspector/InspectorLinesModel.h"
#include "Inspector/InspectorWrappedText.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/SpaceTokens.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {

namespace {

constexpr int kLabelWidth = 90;
constexpr int kRowPadding = design::SpaceTokens::s2;

// Shared by painting and measuring. Fonts derive from the view's font, so a change of that font
// reaches each cell.
QFont cellFont(const QModelIndex &index, const QFont &base) {
    namespace TypeTokens = design::TypeTokens;
    if (index.column() == InspectorLinesModel::labelColumn) return TypeTokens::font(TypeTokens::caption, base);
    return TypeTokens::font(index.data(InspectorLinesModel::monoRole).toBool() ? TypeTokens::mono : TypeTokens::body,
                            base);
}

// The room Qt's item views leave on each side of a cell's text.
int textMargin(const QWidget *view) {
    // Painting insets the text by this margin on both sides and measuring takes it off the column
    // width twice, so a column of 200 with a margin of 3 wraps at 194 in both.
    const QStyle *style = view != nullptr ? view->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// A label starts lower than its value by the difference of their ascents, so both share a first baseline.
int labelDrop(const QFont &base) {
    namespace TypeTokens = design::TypeTokens;
    // With ascents of 12 and 10 the label moves down by 2. A caption face with the larger ascent
    // gives 0, so a label never moves up.
    return std::max(0, QFontMetrics(TypeTokens::font(TypeTokens::mono, base)).ascent() -
                           QFontMetrics(TypeTokens::font(TypeTokens::caption, base)).ascent());
}

class FieldDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The style gets the option without its text and so paints the background and selection
        // alone; the text is then drawn here, because it has to wrap just as
        // InspectorWrappedText::height measured it.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget *view = opt.widget;
        const QStyle *style = view != nullptr ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);

        const bool isLabel = index.column() == InspectorLinesModel::labelColumn;
        const int margin = textMargin(view);
        QRect area = opt.rect.adjusted(margin, kRowPadding, -margin, -kRowPadding);
        // The drop takes room from the top of the label's area, which is why neededRowHeight adds
        // it to the label's height.
        if (isLabel) area.setTop(area.top() + labelDrop(view != nullptr ? view->font() : opt.font));
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text));
        // Keeps text off the neighbouring rows while a row has not yet been given its full height.
        painter->setClipRect(opt.rect);
        InspectorWrappedText::draw(*painter, area, text, opt.font, isLabel);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget *view = option->widget;
        // Font and palette come from the view when there is one, so the cell uses the same base
        // font as neededRowHeight.
        const QPalette &palette = view != nullptr ? view->palette() : option->palette;
        option->font = cellFont(index, view != nullptr ? view->font() : option->font);
        using namespace design;
        ColorToken color = ColorTokens::Content::primary;
        if (index.column() == InspectorLinesModel::labelColumn) {
            color = ColorTokens::Content::secondary;
        } else if (index.data(InspectorLinesModel::subduedRole).toBool()) {
            color = ColorTokens::Content::tertiary;
        }
        option->palette.setColor(QPalette::Text, ColorTokens::color(color, palette));
    }
};

}  // namespace

InspectorLinesView::InspectorLinesView(InspectorLinesModel &model, QWidget *parent) : QTableView(parent) {
    setModel(&model);
    setItemDelegate(new FieldDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // With a grid, QTableView takes a pixel off each cell, and text would be painted narrower than
    // it was measured.
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setSectionResizeMode(InspectorLinesModel::labelColumn, QHeaderView::Fixed);
    // The value column takes what the fixed label column leaves, so the list fits the viewport
    // without a horizontal scroll bar.
    horizontalHeader()->setSectionResizeMode(InspectorLinesModel::valueColumn, QHeaderView::Stretch);
    horizontalHeader()->resizeSection(InspectorLinesModel::labelColumn, kLabelWidth + design::SpaceTokens::s3);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    applyMetrics();
    // A refresh with the same keys reaches dataChanged and measures the changed rows alone; a
    // reset measures the whole list.
    connect(&model, &QAbstractItemModel::modelReset, this, &InspectorLinesView::fitAllRows);
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { fitRows(first, last); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) { fitRows(from.row(), to.row()); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // The label column has a fixed width, so the value column is the one whose width changes
        // the wrapping.
        if (column == InspectorLinesModel::valueColumn) fitAllRows();
    });
}

// Sets the one-line height from the monospaced face, then fits all rows, since a new font can
// change where each text wraps. Fixed mode stops the user from dragging rows but still lets
// setRowHeight work.
void InspectorLinesView::applyMetrics() {
    const QFontMetrics metrics(design::TypeTokens::font(design::TypeTokens::mono, font()));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(metrics.height() + kRowPadding * 2);
    fittedWidth_ = -1;
    fitAllRows();
}

int InspectorLinesView::neededRowHeight(int row) const {
    const int margin = textMargin(this);
    int needed = 0;
    for (const int column : {int(InspectorLinesModel::labelColumn), int(InspectorLinesModel::valueColumn)}) {
        const QModelIndex index = model()->index(row, column);
        const int width = columnWidth(column) - 2 * margin;
        int height = InspectorWrappedText::height(index.data().toString(), cellFont(index, font()), width);
        if (column == InspectorLinesModel::labelColumn) height += labelDrop(font());
        needed = std::max(needed, height);
    }
    // The taller of the two cells decides, and a row never goes below the one-line default.
    return std::max(needed + 2 * kRowPadding, verticalHeader()->defaultSectionSize());
}

void InspectorLinesView::fitRows(int first, int last) {
    // Until the value column has a width, there is nothing to wrap against; the resize that gives
    // it one starts a full fit.
    if (model() == nullptr || columnWidth(InspectorLinesModel::valueColumn) <= 0) return;
    // Cuts the range to the rows that exist. An empty model gives last = -1, and the loop does not
    // run.
    last = std::min(last, model()->rowCount() - 1);
    for (int row = std::max(first, 0); row <= last; ++row) {
        const int height = neededRowHeight(row);
        // Setting an equal height would still cost a layout pass, so rows that fit are left alone.
        if (rowHeight(row) != height) setRowHeight(row, height);
    }
}

void InspectorLinesView::fitAllRows() {
    if (model() == nullptr) return;
    fittedWidth_ = columnWidth(InspectorLinesModel::valueColumn);
    fitRows(0, model()->rowCount() - 1);
}

void InspectorLinesView::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    // The header's signal may have fitted the rows already during the base call; the stored width
    // then matches and the work is not done twice.
    if (columnWidth(InspectorLinesModel::valueColumn) != fittedWidth_) fitAllRows();
}

void InspectorLinesView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        applyMetrics();
    }
    QTableView::changeEvent(event);
}

}  // namespace quillmoor::appkit
