// How two rows compare under a sort mode and direction. Every comparison is a strict weak ordering:
// NaN figures rank after all numbers in both directions, ties go by ascending pid (then start time).
#pragma once

#include <QCollator>
#include <QCollatorSortKey>

#include <optional>
#include <unordered_map>

#include "Model/ProcessNetworkMetrics.h"
#include "Model/TreeSortMode.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

using NetworkMetricsMap = std::unordered_map<ProcessIdentity, ProcessNetworkMetrics>;

class TreeSortComparator {
public:
    // subtreeMetrics is read in the tree modes, networkMetrics in the network modes; either may be null.
    TreeSortComparator(TreeSortMode mode, TreeSortDirection direction, const SubtreeMetricsMap *subtreeMetrics,
                       const NetworkMetricsMap *networkMetrics);

    // True when lhs is shown before rhs.
    bool operator()(const ProcessSummary &lhs, const ProcessSummary &rhs) const;

    // The list stably sorted; identities without a summary keep their places.
    IdentityList sorted(const IdentityList &list, const ProcessMap &summaries) const;

private:
    // The compared value of one row in any mode, computed once per row when sorting a list. In the other
    // modes than name a sort moves the plain ColumnValue alone, not these strings.
    struct Key {
        ColumnValue figure;
        std::optional<QCollatorSortKey> nameKey;
        QString foldedName;  // the C locale's keys ignore the case setting, so folding stands in
    };

    Key keyOf(const ProcessSummary &row) const;
    ColumnValue figureOf(const ProcessSummary &row) const;
    bool before(const Key &lhs, const ProcessIdentity &lhsID, const Key &rhs, const ProcessIdentity &rhsID) const;
    bool figureBefore(const ColumnValue &lhs, const ProcessIdentity &lhsID, const ColumnValue &rhs,
                      const ProcessIdentity &rhsID) const;
    // Whether lhs goes first, given how their values compare (<0: lhs smaller, >0: larger, 0: equal).
    bool decide(int order, const ProcessIdentity &lhsID, const ProcessIdentity &rhsID) const;

    TreeSortMode mode_;
    TreeSortDirection direction_;
    ColumnValueKind kind_;
    const SubtreeMetricsMap *subtreeMetrics_;
    const NetworkMetricsMap *networkMetrics_;
    QCollator collator_;
    bool collatorIsC_ = false;
};

}  // namespace quillmoor::core
