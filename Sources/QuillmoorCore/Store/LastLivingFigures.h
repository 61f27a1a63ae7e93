// The selected process's figures from the last poll that found it alive. An ending process is usually
// polled once as a zombie (no executable, no memory) before it is gone, and its histories go with its row:
// what the inspector shows of an ended process comes from here instead.
#pragma once

#include <optional>
#include <vector>

#include "Model/ProcessMetricHistory.h"
#include "Model/ProcessSummary.h"
#include "Store/LiveRows.h"
#include "Tree/SubtreeMetrics.h"

namespace quillmoor::core {

struct LastLivingFigures {
    ProcessSummary row;
    SubtreeMetrics subtree;
    ProcessMetricHistory::Ring cpu;
    ProcessMetricHistory::Ring gpu;
    ProcessMetricHistory::Ring rss;
    ProcessMetricHistory::Ring netReceive;
    ProcessMetricHistory::Ring netSend;

    // Whether `row` shows the process alive: a zombie has already let go of its executable and memory.
    static bool isAlive(const ProcessSummary &row);
    // The identity's history in `histories`, or an empty one.
    static ProcessMetricHistory::Ring historyOf(const MetricHistoryMap &histories, const ProcessIdentity &identity);
};

}  // namespace quillmoor::core
