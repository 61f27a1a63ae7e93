/*
 * Turns the expanded part of a tree view into text and keeps a file in step with it. Model signals
 * and the view's expand and collapse signals all restart one zero-interval timer. Its timeout
 * renders the whole tree again and replaces the file only if the text differs from the last one
 * written.
 */
#include "Application/OutlineRowReport.h"

#include <QTreeView>

#include "Application/WindowReport.h"
#include "Outline/Cells/ProcessTreeRoles.h"

namespace quillmoor::appkit {
namespace {

// Goes depth first and enters only expanded rows. An expanded top row with pid 1 and a child with
// pid 42 gives a line starting with 0 and 1, then one starting with 1 and 42.
void renderRows(const QTreeView &outline, const QModelIndex &parent, int depth, QString &out) {
    const QAbstractItemModel *model = outline.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        out += QString::number(depth) + u'\t' + QString::number(index.data(PidRole).toInt()) + u'\t' +
               index.data(Qt::DisplayRole).toString() + u'\n';
        if (outline.isExpanded(index)) renderRows(outline, index, depth + 1, out);
    }
}

}  // namespace

OutlineRowReport::OutlineRowReport(QTreeView *outline, QString path, QObject *parent)
    : QObject(parent), outline_(outline), path_(std::move(path)) {
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(0);
    connect(&coalesce_, &QTimer::timeout, this, &OutlineRowReport::write);
    // The view must already have its model, since the connections are made to this one.
    QAbstractItemModel *model = outline->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &OutlineRowReport::schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &OutlineRowReport::schedule);
    connect(model, &QAbstractItemModel::rowsMoved, this, &OutlineRowReport::schedule);
    connect(model, &QAbstractItemModel::modelReset, this, &OutlineRowReport::schedule);
    connect(model, &QAbstractItemModel::layoutChanged, this, &OutlineRowReport::schedule);
    connect(model, &QAbstractItemModel::dataChanged, this, &OutlineRowReport::schedule);
    connect(outline, &QTreeView::expanded, this, &OutlineRowReport::schedule);
    connect(outline, &QTreeView::collapsed, this, &OutlineRowReport::schedule);
    schedule();
}

QString OutlineRowReport::render(const QTreeView &outline) {
    QString out;
    // Without a model the text is empty; renderRows uses the model unchecked.
    if (outline.model()) renderRows(outline, outline.rootIndex(), 0, out);
    return out;
}

void OutlineRowReport::schedule() { coalesce_.start(); }

void OutlineRowReport::write() {
    // The view may be destroyed while the timer is still pending.
    if (!outline_) return;
    const QString text = render(*outline_);
    // Remembered only after a successful replacement, so a failed one is tried again at the next
    // change, even with the same text.
    if (text != written_ && replaceReportFile(path_, text)) written_ = text;
}

}  // namespace quillmoor::appkit
