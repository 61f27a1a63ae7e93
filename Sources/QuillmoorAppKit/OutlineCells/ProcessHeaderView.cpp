/*
 * Shows the outline's columns in a movable, resizable header that keeps the name column first and
 * the widths within each column's limits. Logical indexes stand for columns and visual indexes for
 * positions, so reordering leaves the model's columns alone. Changes made in code run under
 * `adjusting_`, which silences the slots that would otherwise correct them. Clicks and reorders
 * are told apart by comparing the header at press and at release, then handed to the owner's
 * callbacks, as are the choices in the column menu.
 */
#include "OutlineCells/ProcessHeaderView.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QToolTip>

#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {

namespace {
const int kNameIndex = ProcessColumnLayout::logicalIndex(ProcessColumn::name);
}

ProcessHeaderView::ProcessHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(8);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(headerHeight);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAccessibleName(core::CoreL10n::string(QStringLiteral("tree.header.accessibility"), QLocale()));
    connect(this, &QHeaderView::sectionResized, this, &ProcessHeaderView::enforceWidthLimits);
    connect(this, &QHeaderView::sectionMoved, this, &ProcessHeaderView::keepNameFirst);
}

// Hides every section, then shows the listed ones and moves each to the next position, which
// pushes the hidden ones behind them. With sections 0 1 2 3 and columns 0 and 2, section 2 moves
// from position 2 to 1, giving 0 2 1 3 with 1 and 3 hidden.
void ProcessHeaderView::applyColumns(const std::vector<ProcessColumn> &columns) {
    adjusting_ = true;
    const int sections = count();
    for (int logical = 0; logical < sections; ++logical) setSectionHidden(logical, true);
    int position = 0;
    for (ProcessColumn column : columns) {
        const int logical = ProcessColumnLayout::logicalIndex(column);
        // A column the model does not have is passed over without using up a position.
        if (logical >= sections) continue;
        setSectionHidden(logical, false);
        const int from = visualIndex(logical);
        if (from != position) moveSection(from, position);
        // The name column gets its layout width only the first time, so a width the user dragged
        // it to survives later calls; the other listed columns return to their layout width on
        // each call.
        if (column != ProcessColumn::name || !nameWidthSet_) resizeSection(logical, ProcessColumnLayout::widths(column).width);
        if (column == ProcessColumn::name) nameWidthSet_ = true;
        ++position;
    }
    adjusting_ = false;
}

// Hidden sections keep a visual index, so the walk goes over all positions and skips them.
std::vector<ProcessColumn> ProcessHeaderView::visibleColumns() const {
    std::vector<ProcessColumn> out;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) continue;
        if (const auto column = ProcessColumnLayout::columnAt(logical)) out.push_back(*column);
    }
    return out;
}

QStringList ProcessHeaderView::persistedColumnOrder() const {
    QStringList out;
    for (ProcessColumn column : visibleColumns()) {
        // The name column is left out: its place is fixed at the front by keepNameFirst().
        if (column != ProcessColumn::name) out.append(ProcessColumnLayout::identifier(column));
    }
    return out;
}

// Stores the titles that initStyleOptionForIndex() paints and repaints only if one differs from
// before; the result tells the caller whether any did.
bool ProcessHeaderView::updateTitles(core::TreeSortMode sortMode, core::TreeSortDirection direction, const QLocale &locale) {
    bool changed = false;
    for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
        const QString wanted = ProcessColumnLayout::headerTitle(column, sortMode, direction, locale);
        auto it = titles_.find(column);
        if (it != titles_.end() && *it == wanted) continue;
        titles_.insert(column, wanted);
        changed = true;
    }
    if (changed) viewport()->update();
    return changed;
}

void ProcessHeaderView::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (const auto column = ProcessColumnLayout::columnAt(logicalIndex)) {
        const auto it = titles_.constFind(*column);
        // Until updateTitles() has stored a title for the column, its base title stands in.
        option->text = it != titles_.constEnd() ? *it : ProcessColumnLayout::baseTitle(*column);
        if (*column != ProcessColumn::name) option->textAlignment = Qt::AlignRight | Qt::AlignVCenter;
        // Replaces the right alignment the line before has just set for this column.
        if (*column == ProcessColumn::state) option->textAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    }
}

std::vector<int> ProcessHeaderView::visualOrder() const {
    std::vector<int> out;
    for (int visual = 0; visual < count(); ++visual) out.push_back(logicalIndex(visual));
    return out;
}

// Listed by logical index, unlike visualOrder(), so that moving a section does not count as a size
// change.
std::vector<int> ProcessHeaderView::sectionSizes() const {
    std::vector<int> out;
    for (int logical = 0; logical < count(); ++logical) out.push_back(sectionSize(logical));
    return out;
}

// Resizing emits sectionResized again, which leads back here; `adjusting_` makes that nested call
// return at once.
void ProcessHeaderView::enforceWidthLimits(int logicalIndex, int /*oldSize*/, int newSize) {
    if (adjusting_ || isSectionHidden(logicalIndex)) return;
    const auto column = ProcessColumnLayout::columnAt(logicalIndex);
    if (!column) return;
    const int clamped = ProcessColumnLayout::clampedWidth(*column, newSize);
    if (clamped == newSize) return;
    adjusting_ = true;
    resizeSection(logicalIndex, clamped);
    adjusting_ = false;
}

void ProcessHeaderView::keepNameFirst(int /*logicalIndex*/, int oldVisualIndex, int newVisualIndex) {
    if (adjusting_ || kNameIndex >= count() || visualIndex(kNameIndex) == 0) return;
    // The move took the name column from the front, or put another column before it: undo it.
    adjusting_ = true;
    // Swapping the two positions reverses the move. Dragging a column from 3 to 0 pushes the name
    // column to 1; moving 0 back to 3 restores both.
    moveSection(newVisualIndex, oldVisualIndex);
    adjusting_ = false;
}

// Remembers the section pressed and the header's order and sizes before the base class can start a
// drag or a resize.
void ProcessHeaderView::mousePressEvent(QMouseEvent *event) {
    press_.reset();
    if (event->button() == Qt::LeftButton) {
        const int x = event->position().toPoint().x();
        const int logical = logicalIndexAt(x);
        if (logical >= 0) {
            const int rightEdge = sectionViewportPosition(logical) + sectionSize(logical);
            // A press near the right edge grabs the resize handle and is not recorded. For a
            // section ending at 200 and a zone of, say, 4, x = 196 still counts and 197 does not.
            if (x <= rightEdge - resizeZone) press_ = Press{logical, visualOrder(), sectionSizes()};
        }
    }
    QHeaderView::mousePressEvent(event);
}

void ProcessHeaderView::mouseReleaseEvent(QMouseEvent *event) {
    // The base class goes first because it carries out a dragged section's move on release; the
    // comparison below needs the final order.
    QHeaderView::mouseReleaseEvent(event);
    if (!press_ || event->button() != Qt::LeftButton) return;
    const Press press = *press_;
    // Cleared before any callback runs, so a callback that re-enters the header finds no press
    // pending.
    press_.reset();
    if (visualOrder() != press.order) {
        if (onColumnsReordered) onColumnsReordered();
        return;
    }
    // A press that resized a neighbour from its edge is not a click.
    if (sectionSizes() != press.sizes) return;
    if (const auto column = ProcessColumnLayout::columnAt(press.logicalIndex); column && onColumnClick) onColumnClick(*column);
}

// Returns null when there is no provider or it lists nothing; otherwise the menu belongs to
// `parent`. The actions look up the callbacks when triggered, so one set after the menu was built
// still takes effect.
QMenu *ProcessHeaderView::buildColumnMenu(QWidget *parent) const {
    if (!columnMenuProvider) return nullptr;
    const std::vector<ColumnMenuEntry> entries = columnMenuProvider();
    if (entries.empty()) return nullptr;
    const QLocale locale;
    auto *menu = new QMenu(parent);
    QAction *title = menu->addAction(core::CoreL10n::string(QStringLiteral("tree.columns.menu.title"), locale));
    title->setEnabled(false);
    menu->addSeparator();
    auto *self = const_cast<ProcessHeaderView *>(this);
    for (const ColumnMenuEntry &entry : entries) {
        QAction *item = menu->addAction(entry.title);
        item->setCheckable(true);
        item->setChecked(entry.visible);
        item->setData(entry.identifier);
        // The header is the connection's context, so the connection ends with it; the identifier
        // is copied because `entries` is gone by the time the user chooses.
        connect(item, &QAction::triggered, self, [self, id = entry.identifier] {
            if (self->onToggleColumnVisibility) self->onToggleColumnVisibility(id);
        });
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(core::CoreL10n::string(QStringLiteral("tree.columns.menu.reset"), locale));
    connect(reset, &QAction::triggered, self, [self] {
        if (self->onResetColumns) self->onResetColumns();
    });
    return menu;
}

void ProcessHeaderView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = buildColumnMenu(this);
    if (menu == nullptr) {
        QHeaderView::contextMenuEvent(event);
        return;
    }
    // popup() returns while the menu is still open, so the menu has to delete itself on closing;
    // otherwise each right-click would leave one more child on the header.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool ProcessHeaderView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The hint is the same for every section; over the empty space after the last one the base
        // class handles the event.
        if (logicalIndexAt(help->pos()) >= 0) {
            QToolTip::showText(help->globalPos(),
                               core::CoreL10n::string(QStringLiteral("tree.header.sortHint"), QLocale()), this);
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

}  // namespace quillmoor::appkit
