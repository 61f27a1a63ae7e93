// The per-poll rewrite of the visible rows' figures, the row-chrome refreshes and the hovered row.
#include <QHeaderView>

#include <bitset>
#include <map>
#include <utility>
#include <vector>

#include "Instrumentation/PollPipelineCounters.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"

namespace quillmoor::appkit {

using core::ProcessIdentity;
using core::ProcessSummary;

namespace {

using MarkedColumns = std::bitset<kProcessColumnCount>;

struct CellBlock {
    qsizetype top, bottom;  // positions in the visible rows
    int left, right;        // logical columns
};

// Per column, the runs of marked rows, each widened over the next columns that mark the same rows: exactly
// the marked cells.
std::vector<CellBlock> exactBlocks(const std::vector<MarkedColumns> &marked, qsizetype begin, qsizetype end) {
    std::vector<CellBlock> blocks;
    std::map<std::pair<qsizetype, qsizetype>, int> open;  // runs of the previous column, with their first column
    for (int column = 0; column <= kProcessColumnCount; ++column) {
        std::map<std::pair<qsizetype, qsizetype>, int> next;
        const auto isMarked = [&](qsizetype row) {
            return column < kProcessColumnCount && marked[static_cast<size_t>(row)].test(static_cast<size_t>(column));
        };
        for (qsizetype row = begin; row < end;) {
            if (!isMarked(row)) {
                ++row;
                continue;
            }
            qsizetype bottom = row;
            while (bottom + 1 < end && isMarked(bottom + 1)) ++bottom;
            const std::pair run{row, bottom};
            const auto continued = open.find(run);
            next.emplace(run, continued != open.end() ? continued->second : column);
            if (continued != open.end()) open.erase(continued);
            row = bottom + 1;
        }
        for (const auto &[run, left] : open) blocks.push_back({run.first, run.second, left, column - 1});
        open = std::move(next);
    }
    return blocks;
}

// Each row from its first to its last marked column, neighbouring rows with the same span together: never
// more notices than rows, at the price of the unmarked cells between.
std::vector<CellBlock> rowSpanBlocks(const std::vector<MarkedColumns> &marked, qsizetype begin, qsizetype end) {
    std::vector<CellBlock> blocks;
    for (qsizetype row = begin; row < end; ++row) {
        const MarkedColumns &cells = marked[static_cast<size_t>(row)];
        if (cells.none()) continue;
        int left = 0;
        while (!cells.test(static_cast<size_t>(left))) ++left;
        int right = kProcessColumnCount - 1;
        while (!cells.test(static_cast<size_t>(right))) --right;
        if (!blocks.empty() && blocks.back().bottom == row - 1 && blocks.back().left == left &&
            blocks.back().right == right) {
            blocks.back().bottom = row;
        } else {
            blocks.push_back({row, row, left, right});
        }
    }
    return blocks;
}

// Tells the views about the marked cells of the visible rows (top to bottom, first column) in few notices: a
// poll that changes one figure in most rows sends one notice for that column, not one per row. Per stretch of
// neighbouring siblings (a notice covers rows of one parent only) the exact cover is taken unless scattered
// marks make it longer than one notice per row span.
void notifyMarkedCells(ProcessTreeModel &model, const QModelIndexList &rows, const std::vector<MarkedColumns> &marked,
                       const QList<int> &roles) {
    for (qsizetype begin = 0; begin < rows.size();) {
        qsizetype end = begin + 1;
        while (end < rows.size() && rows[end].parent() == rows[begin].parent() &&
               rows[end].row() == rows[end - 1].row() + 1) {
            ++end;
        }
        std::vector<CellBlock> blocks = exactBlocks(marked, begin, end);
        if (std::vector<CellBlock> spans = rowSpanBlocks(marked, begin, end); spans.size() < blocks.size()) {
            blocks = std::move(spans);
        }
        for (const CellBlock &block : blocks) {
            emit model.dataChanged(rows[block.top].siblingAtColumn(block.left),
                                   rows[block.bottom].siblingAtColumn(block.right), roles);
        }
        begin = end;
    }
}

}  // namespace

QModelIndexList ProcessOutlineHost::visibleRows() const {
    QModelIndexList rows;
    if (!view_) return rows;
    const int height = view_->viewport()->height();
    for (QModelIndex index = view_->indexAt(QPoint(0, 0)); index.isValid(); index = view_->indexBelow(index)) {
        const QRect rect = view_->visualRect(index.siblingAtColumn(0));
        if (rect.top() >= height) break;
        rows.append(index.siblingAtColumn(0));
    }
    return rows;
}

void ProcessOutlineHost::syncHoveredIdentity() {
    // The row under the pointer on every refresh; none when the pointer is over no row.
    std::optional<ProcessIdentity> hovered;
    if (view_ && pointerLocator_) {
        if (const auto point = pointerLocator_()) {
            if (const OutlineProcessItem *item = model_->itemFromIndex(view_->indexAt(*point))) {
                hovered = item->identity;
            }
        }
    }
    if (hovered == hoveredIdentity_) return;
    const std::optional<ProcessIdentity> before = hoveredIdentity_;
    hoveredIdentity_ = hovered;
    model_->setHoveredIdentity(hovered);
    for (const auto &identity : {before, hovered}) {
        if (!identity) continue;
        if (const OutlineProcessItem *item = model_->cachedItem(*identity)) {
            model_->notifyRowChanged(*item, 0, kProcessColumnCount - 1, {HoveredRole});
        }
    }
}

void ProcessOutlineHost::refreshVisibleMetrics() {
    ProcessTreeSession *session = session_.data();
    if (!view_ || !session) return;
    syncHoveredIdentity();
    const QHeaderView *header = view_->header();
    const bool network = session->networkThroughputEnabled();
    // A column that is hidden, or not offered, skips only itself.
    auto shown = [&](ProcessColumn column) { return !header->isSectionHidden(ProcessColumnLayout::logicalIndex(column)); };

    ++gutterRefreshPollCounter_;
    const bool gutterPass = session->activityGutter() && gutterRefreshPollCounter_ % kGutterRefreshPollStride == 0;
    const QModelIndexList rows = visibleRows();
    if (rows.isEmpty()) {
        core::PollPipelineCounters::recordVisibleMetricRowsRefreshed(0);
        return;
    }
    const core::ProcessMap &processes = store_.processesByIdentity();
    int64_t refreshed = 0;
    std::vector<MarkedColumns> marked(static_cast<size_t>(rows.size()));
    const int nameColumn = ProcessColumnLayout::logicalIndex(ProcessColumn::name);
    for (qsizetype position = 0; position < rows.size(); ++position) {
        OutlineProcessItem *item = model_->itemFromIndex(rows[position]);
        if (!item) continue;
        // The name cell's marks change rarely (the row state among them), but a stale one would stay on screen
        // until the next repaint.
        const auto nameCellChanged = [&] {
            NameCellContent nameCell = model_->nameCellMarks(*item);
            if (item->shownNameCell && *item->shownNameCell == nameCell) return false;
            item->shownNameCell = std::make_unique<NameCellContent>(std::move(nameCell));
            return true;
        };
        const auto found = processes.find(item->identity);
        if (found == processes.end()) {
            // Ended while its row is held on screen (the pointer is over the tree): the whole row says so.
            if (nameCellChanged()) model_->notifyRowChanged(*item, 0, kProcessColumnCount - 1);
            continue;
        }
        const ProcessSummary &summary = found->second;
        MarkedColumns &cells = marked[static_cast<size_t>(position)];
        auto mark = [&](ProcessColumn column) { cells.set(static_cast<size_t>(ProcessColumnLayout::logicalIndex(column))); };
        if (item->shownStatus != summary.status) {
            item->shownStatus = summary.status;
            mark(ProcessColumn::state);
        }
        if (nameCellChanged()) mark(ProcessColumn::name);
        ++refreshed;
        for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
            if (!ProcessColumnLayout::isRefreshedMetric(column) || !shown(column)) continue;
            if (ProcessColumnLayout::isNetworkColumn(column) && !network) continue;
            if (model_->changedCellText(*item, column)) mark(column);
        }
        // The sparkline moves at its own pace.
        if (gutterPass) cells.set(static_cast<size_t>(nameColumn));
    }
    QList<int> roles{Qt::DisplayRole, NameCellRole, StatusRole};
    if (gutterPass) roles.append(CpuHistoryRole);
    notifyMarkedCells(*model_, rows, marked, roles);
    core::PollPipelineCounters::recordVisibleMetricRowsRefreshed(refreshed);
}

void ProcessOutlineHost::refreshAllVisibleRows() {
    if (!view_) return;
    refreshItemCache();
    model_->setKeyboardFocused(view_->hasFocus());
    syncHoveredIdentity();
    const QModelIndexList rows = visibleRows();
    notifyMarkedCells(*model_, rows, std::vector<MarkedColumns>(static_cast<size_t>(rows.size()), MarkedColumns().set()), {});
}

void ProcessOutlineHost::refreshSelectionRows(const QModelIndexList &rows) {
    if (!view_) return;
    model_->setKeyboardFocused(view_->hasFocus());
    for (const QModelIndex &index : rows) {
        if (const OutlineProcessItem *item = model_->itemFromIndex(index)) {
            model_->notifyRowChanged(*item, 0, kProcessColumnCount - 1);
        }
    }
}

}  // namespace quillmoor::appkit
