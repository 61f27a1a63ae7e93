// Keeps the previous order of the rows while the new sort would only swap neighbours whose figures differ
// by less than a threshold. Siblings are judged together: one significant inversion among them makes the new
// order win for that group of siblings; an inversion without a summary makes the whole new order win.
#pragma once

#include "Model/TreeSortMode.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core::MetricSortHysteresis {

inline constexpr double kShareThresholdPoints = 0.5;
inline constexpr uint64_t kMinimumMemoryThresholdBytes = 1048576;

IdentityList presentationOrder(const IdentityList &semantic, const IdentityList &previous, const ProcessMap &summaries,
                               const SubtreeMetricsMap &subtreeMetrics, TreeSortMode sortMode,
                               TreeSortDirection sortDirection);
// The same, given the rows' children lists as TreeStructure::buildUnsortedChildren gives them.
IdentityList presentationOrder(const IdentityList &semantic, const IdentityList &previous, const ProcessMap &summaries,
                               const SubtreeMetricsMap &subtreeMetrics, TreeSortMode sortMode,
                               TreeSortDirection sortDirection, const ChildrenByPid &unsortedChildren);

}  // namespace quillmoor::core::MetricSortHysteresis
