#include "Inspector/InspectorLinesView.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include "Inspector/InspectorLinesModel.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/SpaceTokens.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {

namespace {

constexpr int kLabelWidth = 90;

class FieldDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget *view = option->widget;
        const QPalette &palette = view != nullptr ? view->palette() : option->palette;
        const QFont base = view != nullptr ? view->font() : option->font;
        using namespace design;
        ColorToken color = ColorTokens::Content::primary;
        if (index.column() == InspectorLinesModel::labelColumn) {
            option->font = TypeTokens::font(TypeTokens::caption, base);
            color = ColorTokens::Content::secondary;
        } else {
            const bool mono = index.data(InspectorLinesModel::monoRole).toBool();
            option->font = TypeTokens::font(mono ? TypeTokens::mono : TypeTokens::body, base);
            if (index.data(InspectorLinesModel::subduedRole).toBool()) {
                color = ColorTokens::Content::tertiary;
            }
        }
        option->palette.setColor(QPalette::Text, ColorTokens::color(color, palette));
        option->textElideMode = Qt::ElideMiddle;
    }
};

}  // namespace

InspectorLinesView::InspectorLinesView(InspectorLinesModel &model, QWidget *parent) : QTableView(parent) {
    setModel(&model);
    setItemDelegate(new FieldDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setSectionResizeMode(InspectorLinesModel::labelColumn, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(InspectorLinesModel::valueColumn, QHeaderView::Stretch);
    horizontalHeader()->resizeSection(InspectorLinesModel::labelColumn, kLabelWidth + design::SpaceTokens::s3);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    applyMetrics();
}

void InspectorLinesView::applyMetrics() {
    const QFontMetrics metrics(design::TypeTokens::font(design::TypeTokens::mono, font()));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(metrics.height() + design::SpaceTokens::s2 * 2);
}

void InspectorLinesView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        applyMetrics();
    }
    QTableView::changeEvent(event);
}

}  // namespace quillmoor::appkit
