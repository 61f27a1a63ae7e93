#include "Outline/ProcessOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QMenu>
#include <QRegion>
#include <QStyleOption>

#include <algorithm>
#include <utility>

#include "Accessibility/QlmAccessibilityID.h"
#include "Localization/CoreL10n.h"
#include "Outline/OutlineNesting.h"
#include "Outline/ProcessOutlineKeyRouting.h"
#include "Outline/ProcessTreeHeaderDiagnostics.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"
#include "Outline/Cells/QlmTreeColors.h"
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

int ProcessOutlineView::treeColumn() const { return treePosition() >= 0 ? treePosition() : header()->logicalIndex(0); }

std::pair<int, int> ProcessOutlineView::nameWidths() const {
    const bool gutter = processHeader()->activityGutterEnabled();
    if (nameWidths_.start < 0 || nameWidths_.gutter != gutter || nameWidths_.font != font()) {
        nameWidths_.font = font();
        nameWidths_.gutter = gutter;
        nameWidths_.start = ProcessNameCellDelegate::leastWidthShowingNameStart(font(), gutter);
        nameWidths_.usual = ProcessNameCellDelegate::widthToShowUsualName(font(), gutter);
    }
    return {nameWidths_.start, nameWidths_.usual};
}

OutlineIndentation ProcessOutlineView::indentationGeometry() const {
    const auto [start, usual] = nameWidths();
    return {indentation(), header()->sectionSize(treeColumn()), start, usual};
}

ProcessOutlineView::RowIndentation ProcessOutlineView::rowIndentation(const QModelIndex &index) const {
    int ancestors = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++ancestors;
    const int depth = ancestors + (rootIsDecorated() ? 1 : 0);
    const OutlineIndentation geometry = indentationGeometry();
    if (depth <= geometry.fittingSteps()) return {{depth, false}, ancestors + 1};
    // A row listed under an ancestor (deeper than the outline nests) knows its own level.
    const QVariant listed = index.siblingAtColumn(treeColumn()).data(DeepLevelRole);
    const int level = listed.isValid() ? listed.toInt() : ancestors + 1;
    // Every bounded row takes the steps of the widest mark shown, so that they line up.
    return {geometry.row(depth, processHeader()->levelMarkSteps()), level};
}

QRect ProcessOutlineView::nameSection(const QRect &row) const {
    const int column = treeColumn();
    return {columnViewportPosition(column), row.top(), columnWidth(column), row.height()};
}

std::pair<QRect, QRect> ProcessOutlineView::splitNameSection(const QRect &section, int steps) const {
    const int indent = std::min(section.width(), steps * indentation());
    const QRect start(section.left(), section.top(), indent, section.height());
    const QRect end(section.right() + 1 - indent, section.top(), indent, section.height());
    const QRect rest = QRect(section).adjusted(isRightToLeft() ? 0 : indent, 0, isRightToLeft() ? -indent : 0, 0);
    return {isRightToLeft() ? end : start, rest};
}

QRect ProcessOutlineView::visualRect(const QModelIndex &index) const {
    const QRect rect = QTreeView::visualRect(index);
    // Qt's rectangle after the row's full depth, which in a deep tree is narrower than nothing.
    if (rect.isNull() || !index.isValid() || index.column() != treeColumn()) return rect;
    const RowIndentation indentation = rowIndentation(index);
    if (!indentation.row.marked) return rect;
    return splitNameSection(nameSection(rect), indentation.row.steps).second;
}

QRect ProcessOutlineView::disclosureRect(const QModelIndex &index) const {
    const QModelIndex first = index.siblingAtColumn(treeColumn());
    const QRect cell = visualRect(first);
    const int steps = rowIndentation(first).row.steps;
    if (cell.isNull() || steps == 0) return {};
    const QRect branches = splitNameSection(nameSection(cell), steps).first;
    QStyleOption option;
    option.initFrom(this);
    // The innermost step of the indentation, where the triangle is drawn.
    option.rect = QRect(isRightToLeft() ? branches.left() : branches.right() + 1 - indentation(), branches.top(),
                        indentation(), branches.height());
    return style()->subElementRect(QStyle::SE_TreeViewDisclosureItem, &option, this);
}

int ProcessOutlineView::sizeHintForColumn(int column) const {
    if (column != treeColumn() || model() == nullptr) return QTreeView::sizeHintForColumn(column);
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = -1;
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(std::max(0, columnViewportPosition(column)), 0)); index.isValid();
         index = indexBelow(index)) {
        const QModelIndex cell = index.siblingAtColumn(column);
        if (visualRect(cell).top() >= bottom) break;
        const int indent = rowIndentation(cell).row.steps * indentation();
        hint = std::max(hint, indent + itemDelegateForIndex(cell)->sizeHint(option, cell).width());
    }
    return hint;
}

ProcessOutlineView::PointerTarget ProcessOutlineView::pointerTarget(const QPoint &position, QModelIndex *row) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || columnAt(position.x()) != treeColumn()) return PointerTarget::anyRow;
    const QModelIndex first = index.siblingAtColumn(treeColumn());
    if (!rowIndentation(first).row.marked) return PointerTarget::anyRow;
    *row = first;
    return disclosureRect(first).contains(position) ? PointerTarget::boundedDisclosure : PointerTarget::boundedName;
}

void ProcessOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    paintRowChrome(*painter, option.rect, index);
    const RowIndentation indentation = rowIndentation(index);
    if (!indentation.row.marked) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // Qt would set the row in by its full depth: it draws the other columns, and the name column is drawn here.
    painter->save();
    painter->setClipRegion(QRegion(option.rect).subtracted(nameSection(option.rect)), Qt::IntersectClip);
    drawingBoundedRow_ = true;
    QTreeView::drawRow(painter, option, index);
    drawingBoundedRow_ = false;
    painter->restore();
    drawBoundedName(*painter, option, index.siblingAtColumn(treeColumn()), indentation);
}

void ProcessOutlineView::drawBoundedName(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                         const RowIndentation &indentation) const {
    const QRect section = nameSection(option.rect);
    const auto [branches, cell] = splitNameSection(section, indentation.row.steps);
    painter.save();
    painter.setClipRect(section, Qt::IntersectClip);
    drawBranches(&painter, branches, index);
    // The cell's option as Qt sets it for the first cell of a row.
    QStyleOptionViewItem cellOption = option;
    cellOption.rect = cell;
    cellOption.viewItemPosition = QStyleOptionViewItem::Beginning;
    cellOption.showDecorationSelected = selectionBehavior() == QAbstractItemView::SelectRows;
    if (selectionModel() && selectionModel()->isSelected(index)) cellOption.state |= QStyle::State_Selected;
    if (!cellOption.state.testFlag(QStyle::State_Enabled)) {
        cellOption.palette.setCurrentColorGroup(QPalette::Disabled);
    } else {
        cellOption.palette.setCurrentColorGroup(cellOption.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                                : QPalette::Inactive);
    }
    itemDelegateForIndex(index)->paint(&painter, cellOption, index);
    painter.restore();
}

void ProcessOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
    if (drawingBoundedRow_) return;
    // Qt fills the indentation of a selected row with the focused highlight even while the tree has no
    // keyboard focus; the chrome is laid again there so that it matches the rest of the row.
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->fillRect(rect, viewport()->palette().brush(viewport()->backgroundRole()));
    paintRowChrome(*painter, rect, index);
    QTreeView::drawBranches(painter, rect, index);
    const RowIndentation indentation = rowIndentation(index);
    if (indentation.row.marked) paintLevelMark(*painter, rect, index, indentation.level);
    painter->restore();
}

void ProcessOutlineView::paintLevelMark(QPainter &painter, const QRect &branches, const QModelIndex &index,
                                        int level) const {
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    // On the emphasized selection as the cells' text; otherwise quieter than a name.
    const bool emphasized = selected && hasFocus();
    painter.setFont(OutlineNesting::levelFont(font()));
    painter.setPen(emphasized ? palette().color(QPalette::Active, QPalette::HighlightedText)
                              : QlmTreeColors::secondaryLabel(palette()));
    // Right before the triangle's step, or in it where the row has no triangle: beside the name, in the steps
    // the row is not set in.
    const int padding = OutlineIndentation::markPadding;
    const int triangle = model() != nullptr && model()->hasChildren(index) ? indentation() : 0;
    const bool rtl = isRightToLeft();
    const QRect room = branches.adjusted(padding + (rtl ? triangle : 0), 0, -padding - (rtl ? 0 : triangle), 0);
    painter.drawText(room, Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::TextSingleLine,
                     OutlineNesting::levelText(level));
}

void ProcessOutlineView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                     const QList<int> &roles) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // A row's chrome (hover, ended, spawn tint) lies under its indentation too, which is outside every cell
    // and so outside what Qt repaints for changed cells: left alone, the old chrome stays there.
    const int column = treeColumn();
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
    const QPoint position = event->position().toPoint();
    pressedRow_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(position).siblingAtColumn(0))
                                                    : QPersistentModelIndex();
    QModelIndex row;
    switch (pointerTarget(position, &row)) {
    case PointerTarget::anyRow:
        QTreeView::mousePressEvent(event);
        return;
    case PointerTarget::boundedDisclosure:
        if (event->button() == Qt::LeftButton) {
            // As Qt answers a press on a triangle: the row opens or closes, nothing is selected or dragged yet.
            if (state() == NoState && itemsExpandable() && model()->hasChildren(row)) setExpanded(row, !isExpanded(row));
            event->accept();
            return;
        }
        [[fallthrough]];
    case PointerTarget::boundedName:
        QAbstractItemView::mousePressEvent(event);
        return;
    }
}

void ProcessOutlineView::mouseMoveEvent(QMouseEvent *event) {
    QModelIndex row;
    switch (pointerTarget(event->position().toPoint(), &row)) {
    case PointerTarget::anyRow: QTreeView::mouseMoveEvent(event); return;
    case PointerTarget::boundedName: QAbstractItemView::mouseMoveEvent(event); return;
    case PointerTarget::boundedDisclosure: return;  // as over Qt's own triangles
    }
}

void ProcessOutlineView::mouseDoubleClickEvent(QMouseEvent *event) {
    QModelIndex row;
    switch (pointerTarget(event->position().toPoint(), &row)) {
    case PointerTarget::anyRow: QTreeView::mouseDoubleClickEvent(event); return;
    // The outline opens no row on a double click (the actions focus its subtree instead).
    case PointerTarget::boundedName: QAbstractItemView::mouseDoubleClickEvent(event); return;
    // Its first press opened or closed the row; as on Qt's own triangles, the second does nothing.
    case PointerTarget::boundedDisclosure: event->accept(); return;
    }
}

void ProcessOutlineView::mouseReleaseEvent(QMouseEvent *event) {
    QModelIndex row;
    PointerTarget target = pointerTarget(event->position().toPoint(), &row);
    if (target == PointerTarget::boundedDisclosure && event->button() != Qt::LeftButton) target = PointerTarget::boundedName;
    switch (target) {
    case PointerTarget::anyRow: QTreeView::mouseReleaseEvent(event); break;
    case PointerTarget::boundedName: QAbstractItemView::mouseReleaseEvent(event); break;
    case PointerTarget::boundedDisclosure:
        // As Qt ends a press on a triangle: no click, and no drag left under way.
        if (state() == DragSelectingState || state() == DraggingState) setState(NoState);
        break;
    }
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
