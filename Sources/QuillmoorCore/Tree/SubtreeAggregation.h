// Subtree totals, subtree network rates and the identities of a subtree. Every walk is iterative and
// carries a visited or in-progress set, so deep trees and loops in a children map cannot hang or overflow.
#pragma once

#include <optional>

#include "Model/ProcessNetworkMetrics.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeSortComparator.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core::SubtreeAggregation {

// Rows that arrive with totals keep them; rows without any are summed from the rows listed under them as the
// outline lists them (ListedChildren), each once, each sum stopping at its FigureBounds limit.
SubtreeMetricsMap subtreeMetrics(const ProcessMap &processes, const NetworkMetricsMap &networkMetrics,
                                 const TreeNetworkRatesMap &treeNetworkRates);
// The same over the rows' children lists as TreeStructure::buildUnsortedChildren gives them, when the caller
// has them already, with the holders of shared pids it reported (worked out here when not given).
SubtreeMetricsMap subtreeMetrics(const ProcessMap &processes, const NetworkMetricsMap &networkMetrics,
                                 const TreeNetworkRatesMap &treeNetworkRates, const ChildrenByPid &unsortedChildren,
                                 const HolderByPid *sharedPidHolders = nullptr);

// Each subtree's summed own rates.
TreeNetworkRatesMap computeTreeNetworkRates(const ProcessMap &summaries, const NetworkMetricsMap &ownMetrics);

// The root and every row listed below it, or nothing when the root has no row.
std::optional<IdentitySet> subtreeIdentities(const ProcessIdentity &root, const ChildrenByPid &childrenByParent,
                                             const ProcessMap &processesByIdentity);

}  // namespace quillmoor::core::SubtreeAggregation
