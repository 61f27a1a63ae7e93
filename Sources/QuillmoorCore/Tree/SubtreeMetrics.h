// Subtree totals of one row, compared by the tree sort modes.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

struct SubtreeMetrics {
    double treeCPU = 0;
    double treeGPU = 0;
    uint64_t treeRSS = 0;
    double treeNetIn = 0;
    double treeNetOut = 0;
    int64_t descendantCount = 0;

    bool operator==(const SubtreeMetrics &) const = default;
};

// A subtree's summed own network rates.
struct TreeNetworkRates {
    double receivedBytesPerSecond = 0;
    double sentBytesPerSecond = 0;

    bool operator==(const TreeNetworkRates &) const = default;
};

using SubtreeMetricsMap = std::unordered_map<ProcessIdentity, SubtreeMetrics>;
using TreeNetworkRatesMap = std::unordered_map<ProcessIdentity, TreeNetworkRates>;

}  // namespace quillmoor::core
