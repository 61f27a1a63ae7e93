#include "Outline/ProcessOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include "Accessibility/QlmAccessibilityID.h"
#include "Localization/CoreL10n.h"
#include "Actions/ProcessOutlineKeyRouting.h"
#include "Outline/ProcessTreeRoles.h"
#include "OutlineCells/ProcessHeaderView.h"
#include "OutlineCells/RowChrome.h"

namespace quillmoor::appkit {

ProcessOutlineView::ProcessOutlineView(QWidget *parent) : QTreeView(parent) {
    setObjectName(QString::fromLatin1(core::QlmAccessibilityID::processTree));
    setAccessibleName(core::CoreL10n::string(QStringLiteral("tree.accessibility"), QLocale()));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAnimated(false);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setMouseTracking(true);
    setAlternatingRowColors(false);
    setFrameShape(QFrame::NoFrame);
    setHeader(new ProcessHeaderView(this));
}

ProcessHeaderView *ProcessOutlineView::processHeader() const { return static_cast<ProcessHeaderView *>(header()); }

void ProcessOutlineView::setZebraStriping(bool striping) {
    if (striping == zebraStriping_) return;
    zebraStriping_ = striping;
    viewport()->update();
}

void ProcessOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Rows are of one height, so the stripe index is the row's place among the shown rows.
    const int height = std::max(1, option.rect.height());
    const int visualRow = (option.rect.top() + verticalOffset()) / height;
    const bool hovered = index.siblingAtColumn(0).data(HoveredRole).toBool();
    const QRect bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    RowChrome::paint(*painter, bounds, RowChrome::stateFor(*this, index, visualRow, hovered, zebraStriping_), palette());
    QTreeView::drawRow(painter, option, index);
}

ProcessOutlineView::~ProcessOutlineView() {
    keyHandler_ = nullptr;
    contextMenuHandler_ = nullptr;
}

void ProcessOutlineView::keyPressEvent(QKeyEvent *event) {
    using Action = ProcessOutlineKeyRouting::Action;
    const auto action = keyHandler_ ? ProcessOutlineKeyRouting::action(event->key(), event->modifiers()) : std::nullopt;
    if (!action) {
        QTreeView::keyPressEvent(event);
        return;
    }
    switch (*action) {
    case Action::moveUp: keyHandler_->moveSelection(-1); break;
    case Action::moveDown: keyHandler_->moveSelection(1); break;
    case Action::toggleExpansion: keyHandler_->toggleExpansionOfSelectedRow(); break;
    case Action::expand: keyHandler_->expandSelectedRow(); break;
    case Action::expandSubtree: keyHandler_->expandSubtreeOfSelectedRow(); break;
    case Action::collapseSubtree: keyHandler_->collapseSubtreeOfSelectedRow(); break;
    case Action::collapse: keyHandler_->collapseSelectedRow(); break;
    case Action::clearSubtreeFocus: keyHandler_->clearSubtreeFocus(); break;
    case Action::quitSelected: keyHandler_->quitSelectedProcess(); break;
    case Action::consume: break;
    }
    event->accept();
}

void ProcessOutlineView::contextMenuEvent(QContextMenuEvent *event) {
    if (!contextMenuHandler_) return;
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (QMenu *menu = contextMenuHandler_->outlineContextMenu(*this, index)) {
        menu->exec(event->globalPos());
        menu->deleteLater();
    }
    event->accept();
}

void ProcessOutlineView::focusInEvent(QFocusEvent *event) {
    QTreeView::focusInEvent(event);
    emit firstResponderChanged(true);
}

void ProcessOutlineView::focusOutEvent(QFocusEvent *event) {
    QTreeView::focusOutEvent(event);
    emit firstResponderChanged(false);
}

}  // namespace quillmoor::appkit
