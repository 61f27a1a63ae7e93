// The live tree as the polls bring it: rows, their children lists and ranked order, the per-row histories,
// and whether the tree is ready to show. The store announces its changes.
#pragma once

#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

#include "Model/ProcessMetricHistory.h"
#include "Model/ProcessSummary.h"
#include "Model/TreeSortMode.h"
#include "Tree/SharedProcessMap.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

using MetricHistoryMap = std::unordered_map<ProcessIdentity, ProcessMetricHistory::Ring>;

class LiveRows {
public:
    // The values of one row's history, oldest first; empty for a row without one.
    static std::vector<double> historyOf(const MetricHistoryMap &histories, const ProcessIdentity &identity);
    // A poll's rows keyed by identity, each moved in; of rows sharing an identity the last one stays.
    static SharedProcessMap keyed(std::vector<ProcessSummary> rows);
    // The same, leaving `rows` empty with its capacity kept, for the next poll to fill again. `zombies`, when
    // given, receives the identities of the zombie rows.
    static SharedProcessMap keyedFrom(std::vector<ProcessSummary> &rows, IdentityList *zombies = nullptr);

    // Counts a poll and takes its version; true when it cleared an earlier poll error.
    bool beginPoll(uint64_t version);
    // True when the error differs from the one kept.
    bool recordPollError(const QString &description);

    // Unfrozen polls: the poll's rows replace the live ones; returns their children lists, unsorted, and fills
    // `sharedPidHolders` as TreeStructure::buildUnsortedChildren does.
    ChildrenByPid replaceRows(SharedProcessMap polled, HolderByPid *sharedPidHolders = nullptr);
    // Ranks the rows from their semantic order, keeping rows in place while figures move only a little.
    // `metrics`: the subtree totals the tree sort modes rank by; empty for the others.
    void rank(const IdentityList &semantic, const SubtreeMetricsMap &metrics, TreeSortMode mode,
              TreeSortDirection direction, const ChildrenByPid &unsortedChildren);
    void setOrder(IdentityList order) { order_ = std::move(order); }
    // Children lists in the ranked order. `unsortedChildren`: the rows' lists as
    // TreeStructure::buildUnsortedChildren gives them, when known.
    void rebuildChildren(const ChildrenByPid *unsortedChildren = nullptr);

    // Frozen polls patch the rows in place.
    void putRow(const ProcessIdentity &identity, const ProcessSummary &row);
    // Appends the child to its parent's list; false when it was there already.
    bool appendChild(int32_t parentPid, const ProcessIdentity &child);
    void updateFigures(const ProcessIdentity &identity, double cpuPercent, double gpuPercent, uint64_t rssBytes);
    // The figures of `identities` the poll reports, taken over.
    void refreshFrom(const IdentityList &identities, const ProcessMap &polled);
    // Drops the rows; true when one was there.
    bool eraseRows(const IdentityList &identities);

    // Appends each row's subtree totals (its own figures where it has none) and drops ended rows' histories.
    void recordHistories(const ProcessMap &polled, const SubtreeMetricsMap &metrics);
    // Wholesale, unchanged (screenshot fixtures).
    void replaceHistories(MetricHistoryMap cpu, MetricHistoryMap gpu, MetricHistoryMap rss);
    // The row of init the first time there are rows, so the tree opens one level deep once.
    std::optional<ProcessIdentity> takeInitialExpansionRoot();

    // Two polls with rows, and the helper's state known.
    bool canBecomeReady(bool helperResolved) const {
        return helperResolved && !isTreeReady_ && pollCount_ >= 2 && !rows_->empty();
    }
    void markReady() { isTreeReady_ = true; }
    void setGpuMetricsAvailable(bool available) { gpuMetricsAvailable_ = available; }

    uint64_t version() const { return version_; }
    const SharedProcessMap &rows() const { return rows_; }
    const ChildrenByPid &children() const { return children_; }
    const IdentityList &order() const { return order_; }
    IdentityList identities() const;
    PidSet pids() const;
    bool isTreeReady() const { return isTreeReady_; }
    const std::optional<QString> &lastPollError() const { return lastPollError_; }
    bool gpuMetricsAvailable() const { return gpuMetricsAvailable_; }
    const MetricHistoryMap &cpuHistory() const { return cpuHistory_; }
    const MetricHistoryMap &gpuHistory() const { return gpuHistory_; }
    const MetricHistoryMap &rssHistory() const { return rssHistory_; }

private:
    uint64_t version_ = 0;
    SharedProcessMap rows_;
    ChildrenByPid children_;
    IdentityList order_;  // ranked with hysteresis, poll after poll
    int64_t pollCount_ = 0;
    bool isTreeReady_ = false;
    std::optional<QString> lastPollError_;
    bool didSeedExpansion_ = false;
    bool gpuMetricsAvailable_ = false;
    MetricHistoryMap cpuHistory_;
    MetricHistoryMap gpuHistory_;
    MetricHistoryMap rssHistory_;
};

}  // namespace quillmoor::core
