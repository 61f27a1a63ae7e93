// The live tree as the polls bring it: rows, their children lists and ranked order, the per-row histories,
// and whether the tree is ready to show. Plain state owned by the store, which announces its changes.
#pragma once

#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

#include "Model/ProcessMetricHistory.h"
#include "Tree/SharedProcessMap.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

using MetricHistoryMap = std::unordered_map<ProcessIdentity, ProcessMetricHistory::Ring>;

class LiveRows {
public:
    // The values of one row's history, oldest first; empty for a row without one.
    static std::vector<double> historyOf(const MetricHistoryMap &histories, const ProcessIdentity &identity);

    // Appends each row's subtree totals (its own figures where it has none) and drops ended rows' histories.
    void recordHistories(const ProcessMap &polled, const SubtreeMetricsMap &metrics);
    // Children lists in the ranked order. `unsortedChildren`: the rows' lists as
    // TreeStructure::buildUnsortedChildren gives them, when known.
    void rebuildChildren(const ChildrenByPid *unsortedChildren = nullptr);
    PidSet pids() const;
    // Two polls with rows, and the helper's state known.
    bool canBecomeReady(bool helperResolved) const {
        return helperResolved && !isTreeReady && pollCount >= 2 && !rows->empty();
    }

    uint64_t version = 0;
    SharedProcessMap rows;
    ChildrenByPid children;
    IdentityList order;  // ranked with hysteresis, poll after poll
    int64_t pollCount = 0;
    bool isTreeReady = false;
    std::optional<QString> lastPollError;
    bool didSeedExpansion = false;
    bool gpuMetricsAvailable = false;
    MetricHistoryMap cpuHistory;
    MetricHistoryMap gpuHistory;
    MetricHistoryMap rssHistory;
};

}  // namespace quillmoor::core
