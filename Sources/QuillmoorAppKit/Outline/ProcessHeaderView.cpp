#include "Outline/ProcessHeaderView.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QToolTip>
#include <QTreeView>

#include "Localization/CoreL10n.h"
#include "Outline/Cells/ProcessDataCellDelegate.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/OutlineNesting.h"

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

void ProcessHeaderView::applyColumns(const std::vector<ProcessColumn> &columns) {
    adjusting_ = true;
    const int sections = count();
    for (int logical = 0; logical < sections; ++logical) setSectionHidden(logical, true);
    int position = 0;
    for (ProcessColumn column : columns) {
        const int logical = ProcessColumnLayout::logicalIndex(column);
        if (logical >= sections) continue;
        setSectionHidden(logical, false);
        const int from = visualIndex(logical);
        if (from != position) moveSection(from, position);
        if (column != ProcessColumn::name) {
            preferredWidths_.insert(logical, defaultWidth(column));
            userSized_.remove(logical);
            resizeSection(logical, preferredWidths_.value(logical));
        }
        ++position;
    }
    adjusting_ = false;
    fitNameColumn();
}

void ProcessHeaderView::refitToFont() {
    adjusting_ = true;
    for (int logical = 0; logical < count(); ++logical) {
        const auto column = ProcessColumnLayout::columnAt(logical);
        if (!column || *column == ProcessColumn::name || isSectionHidden(logical) || userSized_.contains(logical)) {
            continue;
        }
        preferredWidths_.insert(logical, defaultWidth(*column));
        resizeSection(logical, preferredWidths_.value(logical));
    }
    adjusting_ = false;
    fitColumns();
}

QFont ProcessHeaderView::cellFont() const { return parentWidget() ? parentWidget()->font() : font(); }

int ProcessHeaderView::titleRoom(int sectionWidth) const {
    return sectionWidth - 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
}

int ProcessHeaderView::defaultWidth(ProcessColumn column) const {
    const ColumnWidths widths = ProcessColumnLayout::widths(column);
    const QString base = ProcessColumnLayout::baseTitle(column);
    // The title with the wider of the two arrows.
    const int title = std::max(titleWidth(column, base + QStringLiteral(" \u2191")),
                               titleWidth(column, base + QStringLiteral(" \u2193")));
    // A wide figure in the font and with the insets the data cell draws it with: the cells take the tree's
    // font, which need not be the header's.
    const int figure = ProcessDataCellDelegate::textWidth(column, ProcessColumnLayout::wideFigure(column), cellFont());
    // Sized to what the column shows in this font, so that the default set fits beside the inspector; a
    // larger desktop font widens it beyond the table's width rather than cutting the title.
    return std::clamp(std::max(title, figure), widths.minimum, widths.maximum);
}

QSize ProcessHeaderView::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    int length = 0;
    for (int logical = 0; logical < count(); ++logical) {
        if (isSectionHidden(logical)) continue;
        length += logical == kNameIndex ? ProcessColumnLayout::widths(ProcessColumn::name).width : sectionSize(logical);
    }
    hint.setWidth(length);
    return hint;
}

int ProcessHeaderView::roomForColumns() const {
    // In a view the columns share its viewport; the header follows that width only when it is laid out, which a
    // hidden view (the loading page's, or a hidden header) may not be yet.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(parentWidget()); view && view->viewport()) {
        return view->viewport()->width();
    }
    return width();
}

int ProcessHeaderView::titleWidth(ProcessColumn column, const QString &title) const {
    // Between the section's margins, which also take up the rounding of the advance.
    const ColumnWidths widths = ProcessColumnLayout::widths(column);
    return fontMetrics().horizontalAdvance(title) + (widths.width - titleRoom(widths.width));
}

int ProcessHeaderView::compactWidth(ProcessColumn column) const {
    const ColumnWidths widths = ProcessColumnLayout::widths(column);
    const int figure = ProcessDataCellDelegate::textWidth(column, ProcessColumnLayout::wideFigure(column), cellFont());
    // A title says what the figures are, and the arrow what the tree is sorted by: neither gives way.
    const auto title = titles_.constFind(column);
    const int titled =
        titleWidth(column, title != titles_.constEnd() ? *title : ProcessColumnLayout::baseTitle(column));
    return std::clamp(std::max(figure, titled), widths.minimum,
                      std::max(widths.minimum, defaultWidth(column)));
}

ProcessHeaderView::ShownDepth ProcessHeaderView::countDeepestShownLevel() const {
    const auto *tree = qobject_cast<const QTreeView *>(parentWidget());
    const QAbstractItemModel *rows = tree ? tree->model() : nullptr;
    if (rows == nullptr) return {};
    // Only an open row leads further down, and every child of an open row is shown.
    ShownDepth deepest;
    std::vector<std::pair<QModelIndex, int>> open{{tree->rootIndex(), -1}};
    while (!open.empty()) {
        const auto [parent, level] = open.back();
        open.pop_back();
        const int children = rows->rowCount(parent);
        if (children == 0) continue;
        deepest.level = std::max(deepest.level, level + 1);
        // Rows listed under an ancestor (deeper than the outline nests) say their own level; listed in tree
        // order, each lies at most one level below the one before it.
        const QVariant listed = rows->index(0, 0, parent).data(DeepLevelRole);
        const int bound = listed.isValid() ? listed.toInt() + children - 1 : level + 2;
        deepest.trueLevelBound = std::max(deepest.trueLevelBound, bound);
        for (int row = 0; row < children; ++row) {
            const QModelIndex child = rows->index(row, 0, parent);
            if (tree->isExpanded(child)) open.emplace_back(child, level + 1);
        }
    }
    return deepest;
}

OutlineIndentation ProcessHeaderView::indentation(int columnWidth) const {
    const auto *tree = qobject_cast<const QTreeView *>(parentWidget());
    return {tree ? tree->indentation() : 0, columnWidth,
            ProcessNameCellDelegate::leastWidthShowingNameStart(cellFont(), activityGutterEnabled_),
            ProcessNameCellDelegate::widthToShowUsualName(cellFont(), activityGutterEnabled_)};
}

int ProcessHeaderView::levelMarkSteps() const {
    const auto *tree = qobject_cast<const QTreeView *>(parentWidget());
    const int step = tree ? tree->indentation() : 0;
    const QFont font = cellFont();
    if (markSteps_.deepest != deepestShownLevel_ || markSteps_.bound != deepestTrueLevelBound_ ||
        markSteps_.step != step || markSteps_.font != font) {
        // A nested row's level is no deeper than the deepest shown level; a row listed under an ancestor has no
        // triangle, and its level may be as deep as the bound.
        const QFontMetrics marks(OutlineNesting::levelFont(font));
        const OutlineIndentation geometry{step, 0, 0, 0};
        const int nested = std::min(deepestShownLevel_ + 1, deepestTrueLevelBound_);
        markSteps_ = {deepestShownLevel_, deepestTrueLevelBound_, step, font,
                      std::max(geometry.markSteps(marks.horizontalAdvance(OutlineNesting::levelText(nested)), true),
                               geometry.markSteps(marks.horizontalAdvance(OutlineNesting::levelText(deepestTrueLevelBound_)),
                                                  false))};
    }
    return markSteps_.steps;
}

int ProcessHeaderView::leastNameWidth() const {
    const auto *tree = qobject_cast<const QTreeView *>(parentWidget());
    const int depth = deepestShownLevel_ + (tree && tree->rootIsDecorated() ? 1 : 0);
    return ProcessColumnLayout::clampedWidth(ProcessColumn::name, indentation(0).leastColumnWidth(depth, levelMarkSteps()));
}

int ProcessHeaderView::wantedNameWidth() const {
    const auto *tree = qobject_cast<const QTreeView *>(parentWidget());
    const int depth = deepestShownLevel_ + (tree && tree->rootIsDecorated() ? 1 : 0);
    const OutlineIndentation geometry = indentation(0);
    const int fully = std::max(geometry.nameStart, geometry.usualName) + depth * geometry.step;
    return std::max(usableNameWidth(), ProcessColumnLayout::clampedWidth(ProcessColumn::name, fully));
}

int ProcessHeaderView::usableNameWidth() const {
    // The tree indents every row by a level, its roots included; two levels down is three indents.
    const auto *tree = qobject_cast<const QTreeView *>(parentWidget());
    const int indents = tree ? 3 * tree->indentation() : 0;
    const int wanted = indents + ProcessNameCellDelegate::widthToShowUsualName(cellFont(), activityGutterEnabled_);
    return std::max(ProcessColumnLayout::clampedWidth(ProcessColumn::name, wanted), leastNameWidth());
}

void ProcessHeaderView::setActivityGutterEnabled(bool enabled) {
    if (activityGutterEnabled_ == enabled) return;
    activityGutterEnabled_ = enabled;
    fitColumns();
}

void ProcessHeaderView::setNameGivesWayBeforeScrolling(bool givesWay) {
    if (nameGivesWayBeforeScrolling_ == givesWay) return;
    nameGivesWayBeforeScrolling_ = givesWay;
    fitColumns();
}

void ProcessHeaderView::fitNameColumn() {
    const ShownDepth deepest = countDeepestShownLevel();
    deepestShownLevel_ = deepest.level;
    deepestTrueLevelBound_ = deepest.trueLevelBound;
    fitColumns();
}

void ProcessHeaderView::fitColumns() {
    if (kNameIndex >= count() || isSectionHidden(kNameIndex)) return;
    if (!nameFollowsWidth_) {
        // The user's width, unless a row would lose its name's start in it.
        const int wanted = std::max(userNameWidth_, leastNameWidth());
        if (wanted != sectionSize(kNameIndex)) {
            adjusting_ = true;
            resizeSection(kNameIndex, wanted);
            adjusting_ = false;
        }
        return;
    }
    const int room = roomForColumns();
    if (room <= 0) return;
    struct Other {
        int logical;
        int preferred;
        int slack;  // how far it may give way
    };
    std::vector<Other> others;
    int preferredSum = 0;
    int slackSum = 0;
    for (int logical = 0; logical < count(); ++logical) {
        if (logical == kNameIndex || isSectionHidden(logical)) continue;
        const auto column = ProcessColumnLayout::columnAt(logical);
        const int preferred = preferredWidths_.value(logical, sectionSize(logical));
        const int slack = column ? std::max(0, preferred - compactWidth(*column)) : 0;
        others.push_back({logical, preferred, slack});
        preferredSum += preferred;
        slackSum += slack;
    }
    // The name's shortfall below what it wants is taken from the others, each in proportion to what it can give.
    const int shortfall = std::max(0, wantedNameWidth() - (room - preferredSum));
    const int taken = std::min(shortfall, slackSum);
    int left = taken;
    int othersWidth = 0;
    adjusting_ = true;
    for (const Other &other : others) {
        int give = slackSum > 0 ? static_cast<int>(static_cast<qint64>(other.slack) * taken / slackSum) : 0;
        give = std::min(give, left);
        left -= give;
        othersWidth += other.preferred - give;
        if (sectionSize(other.logical) != other.preferred - give) resizeSection(other.logical, other.preferred - give);
    }
    // Rounding leaves a few pixels: taken from the first columns that can still give.
    for (const Other &other : others) {
        if (left == 0) break;
        const int size = sectionSize(other.logical);
        const int give = std::min(left, size - (other.preferred - other.slack));
        if (give <= 0) continue;
        resizeSection(other.logical, size - give);
        othersWidth -= give;
        left -= give;
    }
    const int narrowest = nameGivesWayBeforeScrolling_ ? leastNameWidth() : usableNameWidth();
    const int wanted = std::max(ProcessColumnLayout::clampedWidth(ProcessColumn::name, room - othersWidth), narrowest);
    if (wanted != sectionSize(kNameIndex)) resizeSection(kNameIndex, wanted);
    adjusting_ = false;
}

void ProcessHeaderView::resizeEvent(QResizeEvent *event) {
    QHeaderView::resizeEvent(event);
    fitColumns();
}

bool ProcessHeaderView::event(QEvent *event) {
    const bool handled = QHeaderView::event(event);
    // The header's own size, which the tree sets to its rows' width (its viewport may follow later).
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) fitColumns();
    // Its own font or the tree's, which it inherits: titles and figures take other widths.
    if (event->type() == QEvent::FontChange) refitToFont();
    return handled;
}

void ProcessHeaderView::updateGeometries() {
    QHeaderView::updateGeometries();
    if (countingLevels_) return;
    countingLevels_ = true;
    const ShownDepth deepest = countDeepestShownLevel();
    if (deepest != ShownDepth{deepestShownLevel_, deepestTrueLevelBound_}) {
        deepestShownLevel_ = deepest.level;
        deepestTrueLevelBound_ = deepest.trueLevelBound;
        fitColumns();
    }
    countingLevels_ = false;
}

QString ProcessHeaderView::fittedTitle(const QString &title, const QFontMetrics &metrics, int width) {
    if (metrics.horizontalAdvance(title) <= width) return title;
    for (const QString &arrow : {QStringLiteral(" \u2191"), QStringLiteral(" \u2193")}) {
        if (!title.endsWith(arrow)) continue;
        // The arrow says what the tree is sorted by: the words give way first.
        const QString words = title.chopped(arrow.size());
        return metrics.elidedText(words, Qt::ElideRight, std::max(0, width - metrics.horizontalAdvance(arrow))) + arrow;
    }
    return metrics.elidedText(title, Qt::ElideRight, width);
}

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
        if (column != ProcessColumn::name) out.append(ProcessColumnLayout::identifier(column));
    }
    return out;
}

bool ProcessHeaderView::updateTitles(core::TreeSortMode sortMode, core::TreeSortDirection direction, const QLocale &locale) {
    bool changed = false;
    for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
        const QString wanted = ProcessColumnLayout::headerTitle(column, sortMode, direction, locale);
        auto it = titles_.find(column);
        if (it != titles_.end() && *it == wanted) continue;
        titles_.insert(column, wanted);
        changed = true;
    }
    if (changed) {
        viewport()->update();
        fitColumns();  // the arrow moved, and with it what each title needs
        emit titlesChanged();
    }
    return changed;
}

void ProcessHeaderView::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (const auto column = ProcessColumnLayout::columnAt(logicalIndex)) {
        option->text = shownTitle(*column);
        if (*column != ProcessColumn::name) option->textAlignment = Qt::AlignRight | Qt::AlignVCenter;
        if (*column == ProcessColumn::state) option->textAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    }
}

QRect ProcessHeaderView::titleRect(int logicalIndex) const {
    if (logicalIndex < 0 || logicalIndex >= count() || isSectionHidden(logicalIndex)) return {};
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    // The style draws the label between the section's margins, aligned as the option says.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const QRect inner =
        QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height()).adjusted(margin, 0, -margin, 0);
    const int width = std::min(inner.width(), fontMetrics().horizontalAdvance(option.text));
    int left = inner.left();
    if (option.textAlignment.testFlag(Qt::AlignRight)) {
        left = inner.right() + 1 - width;
    } else if (option.textAlignment.testFlag(Qt::AlignHCenter)) {
        left = inner.left() + (inner.width() - width) / 2;
    }
    return {left, inner.top(), width, inner.height()};
}

QString ProcessHeaderView::shownTitle(ProcessColumn column) const {
    const auto it = titles_.constFind(column);
    const QString title = it != titles_.constEnd() ? *it : ProcessColumnLayout::baseTitle(column);
    // Right-aligned text wider than its section would lose its start ("ree CPU"): shorten its end instead.
    return fittedTitle(title, fontMetrics(), titleRoom(sectionSize(ProcessColumnLayout::logicalIndex(column))));
}

std::vector<int> ProcessHeaderView::visualOrder() const {
    std::vector<int> out;
    for (int visual = 0; visual < count(); ++visual) out.push_back(logicalIndex(visual));
    return out;
}

std::vector<int> ProcessHeaderView::sectionSizes() const {
    std::vector<int> out;
    for (int logical = 0; logical < count(); ++logical) out.push_back(sectionSize(logical));
    return out;
}

void ProcessHeaderView::enforceWidthLimits(int logicalIndex, int /*oldSize*/, int newSize) {
    if (adjusting_ || isSectionHidden(logicalIndex)) return;
    const auto column = ProcessColumnLayout::columnAt(logicalIndex);
    if (!column) return;
    int clamped = ProcessColumnLayout::clampedWidth(*column, newSize);
    if (logicalIndex == kNameIndex) {
        // Sized from outside: the name column keeps that width from now on, but never hides the deepest name.
        nameFollowsWidth_ = false;
        userNameWidth_ = clamped;
        clamped = std::max(clamped, leastNameWidth());
    } else {
        preferredWidths_.insert(logicalIndex, clamped);
        userSized_.insert(logicalIndex);
    }
    if (clamped == newSize) return;
    adjusting_ = true;
    resizeSection(logicalIndex, clamped);
    adjusting_ = false;
}

void ProcessHeaderView::keepNameFirst(int /*logicalIndex*/, int oldVisualIndex, int newVisualIndex) {
    if (adjusting_ || kNameIndex >= count() || visualIndex(kNameIndex) == 0) return;
    // The move took the name column from the front, or put another column before it: undo it.
    adjusting_ = true;
    moveSection(newVisualIndex, oldVisualIndex);
    adjusting_ = false;
}

void ProcessHeaderView::mousePressEvent(QMouseEvent *event) {
    press_.reset();
    if (event->button() == Qt::LeftButton) {
        const int x = event->position().toPoint().x();
        const int logical = logicalIndexAt(x);
        if (logical >= 0) {
            const int rightEdge = sectionViewportPosition(logical) + sectionSize(logical);
            if (x <= rightEdge - resizeZone) press_ = Press{logical, visualOrder(), sectionSizes()};
        }
    }
    QHeaderView::mousePressEvent(event);
}

void ProcessHeaderView::mouseReleaseEvent(QMouseEvent *event) {
    QHeaderView::mouseReleaseEvent(event);
    if (!press_ || event->button() != Qt::LeftButton) return;
    const Press press = *press_;
    press_.reset();
    if (visualOrder() != press.order) {
        emit columnsReordered();
        return;
    }
    // A press that resized a neighbour from its edge is not a click.
    if (sectionSizes() != press.sizes) return;
    if (const auto column = ProcessColumnLayout::columnAt(press.logicalIndex)) emit columnClicked(*column);
}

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
        connect(item, &QAction::triggered, self,
                [self, id = entry.identifier] { emit self->columnVisibilityToggleRequested(id); });
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(core::CoreL10n::string(QStringLiteral("tree.columns.menu.reset"), locale));
    connect(reset, &QAction::triggered, self, &ProcessHeaderView::columnsResetRequested);
    return menu;
}

void ProcessHeaderView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = buildColumnMenu(this);
    if (menu == nullptr) {
        QHeaderView::contextMenuEvent(event);
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool ProcessHeaderView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (logicalIndexAt(help->pos()) >= 0) {
            QToolTip::showText(help->globalPos(),
                               core::CoreL10n::string(QStringLiteral("tree.header.sortHint"), QLocale()), this);
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

}  // namespace quillmoor::appkit
