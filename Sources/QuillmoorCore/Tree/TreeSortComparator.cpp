// Sort keys from the column table and the directed comparison with its tie and NaN rules.
#include "Tree/TreeSortComparator.h"

#include <algorithm>
#include <cmath>

namespace quillmoor::core {

TreeSortComparator::TreeSortComparator(TreeSortMode mode, TreeSortDirection direction,
                                       const SubtreeMetricsMap *subtreeMetrics,
                                       const NetworkMetricsMap *networkMetrics)
    : mode_(mode), direction_(direction), subtreeMetrics_(subtreeMetrics), networkMetrics_(networkMetrics) {
    kind_ = valueKind(mode);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collatorIsC_ = collator_.locale().language() == QLocale::C;
}

TreeSortComparator::Key TreeSortComparator::keyOf(const ProcessSummary &row) const {
    Key key;
    const SubtreeMetrics *subtree = nullptr;
    if (subtreeMetrics_ && isSubtreeColumn(mode_)) {
        const auto it = subtreeMetrics_->find(row.identity);
        subtree = it == subtreeMetrics_->end() ? nullptr : &it->second;
    }
    const ProcessNetworkMetrics *network = nullptr;
    if (networkMetrics_ && availability(mode_) == ColumnAvailability::networkThroughput) {
        const auto it = networkMetrics_->find(row.identity);
        network = it == networkMetrics_->end() ? nullptr : &it->second;
    }
    if (kind_ == ColumnValueKind::name) {
        if (collatorIsC_) {
            key.foldedName = row.name.toCaseFolded();
        } else {
            key.nameKey = collator_.sortKey(row.name);
        }
        return key;
    }
    const ColumnValue value = columnValue(mode_, row, subtree, network);
    key.number = value.number;
    key.unsignedValue = value.unsignedValue;
    key.signedValue = value.signedValue;
    return key;
}

bool TreeSortComparator::before(const Key &lhs, const ProcessIdentity &lhsID, const Key &rhs,
                                const ProcessIdentity &rhsID) const {
    int order = 0;  // <0: lhs has the smaller value, >0: the larger
    switch (kind_) {
    case ColumnValueKind::name:
        order = collatorIsC_ ? lhs.foldedName.compare(rhs.foldedName) : lhs.nameKey->compare(*rhs.nameKey);
        break;
    case ColumnValueKind::signedValue:
        order = lhs.signedValue < rhs.signedValue ? -1 : (lhs.signedValue > rhs.signedValue ? 1 : 0);
        break;
    case ColumnValueKind::unsignedValue:
        order = lhs.unsignedValue < rhs.unsignedValue ? -1 : (lhs.unsignedValue > rhs.unsignedValue ? 1 : 0);
        break;
    case ColumnValueKind::number: {
        const bool lhsNaN = std::isnan(lhs.number);
        const bool rhsNaN = std::isnan(rhs.number);
        if (lhsNaN != rhsNaN) {
            return rhsNaN;  // a NaN never moves ahead of a number, in either direction
        }
        if (!lhsNaN) {
            order = lhs.number < rhs.number ? -1 : (lhs.number > rhs.number ? 1 : 0);
        }
        break;
    }
    }
    if (order == 0) {
        if (lhsID.pid != rhsID.pid) {
            return lhsID.pid < rhsID.pid;
        }
        return lhsID.startTimeUnixMs < rhsID.startTimeUnixMs;
    }
    // Descending puts the larger value first in every mode (for the metric modes that is their raw test).
    const bool largerFirst = direction_ == TreeSortDirection::descending;
    return largerFirst ? order > 0 : order < 0;
}

bool TreeSortComparator::operator()(const ProcessSummary &lhs, const ProcessSummary &rhs) const {
    return before(keyOf(lhs), lhs.identity, keyOf(rhs), rhs.identity);
}

IdentityList TreeSortComparator::sorted(const IdentityList &list, const ProcessMap &summaries) const {
    struct Entry {
        ProcessIdentity identity;
        Key key;
    };
    std::vector<Entry> present;
    std::vector<bool> slotHasSummary(list.size(), false);
    present.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto it = summaries.find(list[i]);
        if (it != summaries.end()) {
            present.push_back({list[i], keyOf(it->second)});
            slotHasSummary[i] = true;
        }
    }
    std::stable_sort(present.begin(), present.end(), [this](const Entry &a, const Entry &b) {
        return before(a.key, a.identity, b.key, b.identity);
    });
    IdentityList result = list;
    std::size_t next = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (slotHasSummary[i]) {
            result[i] = present[next++].identity;
        }
    }
    return result;
}

}  // namespace quillmoor::core
