// The per-poll rewrite of the visible rows' figures, the row-chrome refreshes and the hovered row.
#include <QHeaderView>

#include "Instrumentation/PollPipelineCounters.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"

namespace quillmoor::appkit {

using core::ProcessIdentity;
using core::ProcessSummary;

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
    for (const QModelIndex &index : rows) {
        OutlineProcessItem *item = model_->itemFromIndex(index);
        if (!item) continue;
        // The name cell's marks change rarely (the row state among them), but a stale one would stay on screen
        // until the next repaint.
        const auto nameCellChanged = [&] {
            NameCellContent nameCell = model_->nameCell(*item);
            nameCell.gutterSamples.clear();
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
        const ProcessIdentity &identity = item->identity;
        int first = kProcessColumnCount;
        int last = -1;
        auto mark = [&](ProcessColumn column) {
            first = std::min(first, ProcessColumnLayout::logicalIndex(column));
            last = std::max(last, ProcessColumnLayout::logicalIndex(column));
        };
        if (item->shownStatus != summary.status) {
            item->shownStatus = summary.status;
            mark(ProcessColumn::state);
        }
        if (nameCellChanged()) mark(ProcessColumn::name);
        ++refreshed;
        auto check = [&](ProcessColumn column, auto &&text) {
            if (shown(column) && text()) mark(column);
        };
        check(ProcessColumn::cpu, [&] { return metricCache_.cpuText(identity, summary.cpuPercent); });
        check(ProcessColumn::treeCPU,
              [&] { return metricCache_.treeCPUText(identity, store_.treeCPUPercent(identity)); });
        check(ProcessColumn::gpu, [&] { return metricCache_.gpuText(identity, summary.gpuPercent); });
        check(ProcessColumn::treeGPU,
              [&] { return metricCache_.treeGPUText(identity, store_.treeGPUPercent(identity)); });
        check(ProcessColumn::rss, [&] { return metricCache_.rssText(identity, summary.rssBytes); });
        check(ProcessColumn::treeRSS,
              [&] { return metricCache_.treeRSSText(identity, store_.treeRSSBytes(identity)); });
        if (network) {
            // The cell's own inputs: without metrics it shows "—" or a zero rate, after the throughput state.
            const auto metrics = store_.networkMetrics(identity);
            const auto status = store_.networkThroughputStatus();
            const auto received = metrics ? std::optional(metrics->receivedBytesPerSecond) : std::nullopt;
            const auto sent = metrics ? std::optional(metrics->sentBytesPerSecond) : std::nullopt;
            check(ProcessColumn::netIn, [&] { return metricCache_.netInText(identity, received, network, status); });
            check(ProcessColumn::netOut, [&] { return metricCache_.netOutText(identity, sent, network, status); });
            check(ProcessColumn::treeNetIn,
                  [&] { return metricCache_.treeNetInText(identity, store_.treeNetInRate(identity)); });
            check(ProcessColumn::treeNetOut,
                  [&] { return metricCache_.treeNetOutText(identity, store_.treeNetOutRate(identity)); });
        }
        if (last >= 0) model_->notifyRowChanged(*item, first, last, {Qt::DisplayRole, NameCellRole, StatusRole});
        if (gutterPass) {
            const int name = ProcessColumnLayout::logicalIndex(ProcessColumn::name);
            model_->notifyRowChanged(*item, name, name, {CpuHistoryRole, NameCellRole});
        }
    }
    core::PollPipelineCounters::recordVisibleMetricRowsRefreshed(refreshed);
}

void ProcessOutlineHost::refreshAllVisibleRows() {
    if (!view_) return;
    refreshItemCache();
    model_->setKeyboardFocused(view_->hasFocus());
    syncHoveredIdentity();
    const QModelIndexList rows = visibleRows();
    if (rows.isEmpty()) return;
    // Runs of sibling rows share one notice.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1].parent() == rows[i].parent() && rows[j + 1].row() == rows[j].row() + 1) {
            ++j;
        }
        emit model_->dataChanged(rows[i], rows[j].siblingAtColumn(kProcessColumnCount - 1));
        i = j + 1;
    }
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
