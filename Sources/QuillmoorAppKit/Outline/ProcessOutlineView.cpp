#include "Outline/ProcessOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QMenu>

#include <algorithm>
#include <utility>

#include "Accessibility/QlmAccessibilityID.h"
#include "Localization/CoreL10n.h"
#include "Outline/OutlineNesting.h"
#include "Outline/ProcessOutlineKeyRouting.h"
#include "Outline/ProcessTreeHeaderDiagnostics.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/RowChrome.h"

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
    setIndentation(indentationPerLevel);
    setHeader(new ProcessHeaderView(this));
}

ProcessHeaderView *ProcessOutlineView::processHeader() const { return static_cast<ProcessHeaderView *>(header()); }

int ProcessOutlineView::shownHeaderHeight() const {
    // As the tree view itself sizes the space above the rows.
    return header()->isHidden() ? 0 : std::max(header()->minimumHeight(), header()->sizeHint().height());
}

void ProcessOutlineView::configureContentInsets() {
    const int wanted = shownHeaderHeight();
    const int top = viewportMargins().top();
    if (top == wanted) return;  // whole pixels: any difference is more than half a pixel
    ProcessTreeHeaderDiagnostics::emitLine([&] {
        return QStringLiteral("configureContentInsets restored top inset to %1 from %2")
            .arg(ProcessTreeHeaderDiagnostics::number(wanted), ProcessTreeHeaderDiagnostics::number(top));
    });
    updateGeometries();
}

void ProcessOutlineView::logHeaderGeometry(const char *reason) const {
    ProcessTreeHeaderDiagnostics::emitLine([&] {
        return QString::fromLatin1(reason) + QLatin1Char(' ') +
               ProcessTreeHeaderDiagnostics::scrollGeometry(*this, contentOffset(), viewportMargins()) + QLatin1String(" header=") +
               ProcessTreeHeaderDiagnostics::describe(header());
    });
}

void ProcessOutlineView::updateGeometries() {
    QTreeView::updateGeometries();
    // Also while the tree is hidden behind the loading page: the header's own resize comes only once it shows.
    processHeader()->fitNameColumn();
    logHeaderGeometry("layout");
}

void ProcessOutlineView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    logHeaderGeometry("boundsDidChange");
}

void ProcessOutlineView::setZebraStriping(bool striping) {
    if (striping == zebraStriping_) return;
    zebraStriping_ = striping;
    viewport()->update();
}

void ProcessOutlineView::paintRowChrome(QPainter &painter, const QRect &rowRect, const QModelIndex &index) const {
    // Rows are of one height, so the stripe index is the row's place among the shown rows.
    const int height = std::max(1, rowRect.height());
    const int visualRow = (rowRect.top() + verticalOffset()) / height;
    const bool hovered = index.siblingAtColumn(0).data(HoveredRole).toBool();
    const QRect bounds(0, rowRect.top(), viewport()->width(), rowRect.height());
    RowChrome::paint(painter, bounds, RowChrome::stateFor(*this, index, visualRow, hovered, zebraStriping_), palette());
}

void ProcessOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    paintRowChrome(*painter, option.rect, index);
    QTreeView::drawRow(painter, option, index);
}

void ProcessOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
    // Qt fills the indentation of a selected row with the focused highlight even while the tree has no
    // keyboard focus; the chrome is laid again there so that it matches the rest of the row.
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->fillRect(rect, viewport()->palette().brush(viewport()->backgroundRole()));
    paintRowChrome(*painter, rect, index);
    painter->restore();
    QTreeView::drawBranches(painter, rect, index);
    paintDeepLevelMark(*painter, rect, index);
}

void ProcessOutlineView::paintDeepLevelMark(QPainter &painter, const QRect &branches, const QModelIndex &index) const {
    const QVariant level = index.siblingAtColumn(0).data(DeepLevelRole);
    if (!level.isValid()) return;
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    painter.save();
    painter.setFont(font());
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    // At the start of the indentation, which is as wide as the last nested level and is what shows of it
    // first when the name column is narrower than that.
    painter.drawText(branches.adjusted(indentation() / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     OutlineNesting::levelText(level.toInt()));
    painter.restore();
}

void ProcessOutlineView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                     const QList<int> &roles) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // A row's chrome (hover, ended, spawn tint) lies under its indentation too, which is outside every cell
    // and so outside what Qt repaints for changed cells: left alone, the old chrome stays there.
    const int column = treePosition() >= 0 ? treePosition() : header()->logicalIndex(0);
    if (!topLeft.isValid() || column < topLeft.column() || column > bottomRight.column()) return;
    const QRect first = visualRect(topLeft.siblingAtColumn(column));
    const QRect last = visualRect(bottomRight.siblingAtColumn(column));
    if (first.isNull() || last.isNull()) return;
    const int top = std::min(first.top(), last.top());
    const int bottom = std::max(first.bottom(), last.bottom());
    viewport()->update(header()->sectionViewportPosition(column), top, header()->sectionSize(column), bottom - top + 1);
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
    // A pointer's menu comes through the viewport, so its position is already in the viewport's coordinates.
    // The menu key's position depends on the focus widget; the menu is for the current row, shown beside it.
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = fromKeyboard ? currentIndex() : indexAt(event->pos());
    const QPoint where = fromKeyboard && index.isValid()
                             ? viewport()->mapToGlobal(visualRect(index).center())
                             : event->globalPos();
    if (QMenu *menu = contextMenuHandler_->outlineContextMenu(*this, index)) {
        menu->exec(where);
        menu->deleteLater();
    }
    event->accept();
}

void ProcessOutlineView::mousePressEvent(QMouseEvent *event) {
    pressedRow_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()).siblingAtColumn(0))
                                                    : QPersistentModelIndex();
    QTreeView::mousePressEvent(event);
}

void ProcessOutlineView::mouseReleaseEvent(QMouseEvent *event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPersistentModelIndex pressed = std::exchange(pressedRow_, QPersistentModelIndex());
    // A row that went away while the button was down (a reload) is left alone.
    if (!pressed.isValid() || !selectionModel()) return;
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.size() == 1 && selected.front() == pressed) return;
    selectionModel()->setCurrentIndex(pressed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
