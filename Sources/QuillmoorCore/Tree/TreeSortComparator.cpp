// Sort keys from the column table and the directed comparison with its tie and NaN rules.
#include "Tree/TreeSortComparator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quillmoor::core {

// Both maps are kept as plain pointers, so they must outlive the comparator. The kind and the C
// locale flag are settled here once, and key making and comparing both branch on them, which keeps
// the two in step.
TreeSortComparator::TreeSortComparator(TreeSortMode mode, TreeSortDirection direction,
                                       const SubtreeMetricsMap *subtreeMetrics,
                                       const NetworkMetricsMap *networkMetrics)
    : mode_(mode), direction_(direction), subtreeMetrics_(subtreeMetrics), networkMetrics_(networkMetrics) {
    kind_ = valueKind(mode);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collatorIsC_ = collator_.locale().language() == QLocale::C;
}

namespace {

// The list stably sorted by keys made once per row; identities without a summary keep their places.
template <class KeyOf, class Less>
IdentityList sortPresent(const IdentityList &list, const ProcessMap &summaries, KeyOf keyOf, Less less) {
    using KeyType = decltype(keyOf(std::declval<const ProcessSummary &>()));
    struct Entry {
        ProcessIdentity identity;
        KeyType key;
    };
    std::vector<Entry> present;
    // Marks the places the sorted rows may fill. For the list C, X, A where X has no summary,
    // `present` holds C and A; sorted to A, C they go back into the marked places, giving A, X, C.
    std::vector<bool> slotHasSummary(list.size(), false);
    present.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto it = summaries.find(list[i]);
        if (it != summaries.end()) {
            present.push_back({list[i], keyOf(it->second)});
            slotHasSummary[i] = true;
        }
    }
    // The identity travels with the key because ties are settled by pid and start time, without
    // another lookup in `summaries`.
    std::stable_sort(present.begin(), present.end(),
                     [&less](const Entry &a, const Entry &b) { return less(a.key, a.identity, b.key, b.identity); });
    IdentityList result = list;
    std::size_t next = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (slotHasSummary[i]) {
            result[i] = present[next++].identity;
        }
    }
    return result;
}

}  // namespace

// A map is searched only in the modes that use it. A null map or a row without an entry leaves the
// pointer null, and columnValue is called all the same.
ColumnValue TreeSortComparator::figureOf(const ProcessSummary &row) const {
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
    return columnValue(mode_, row, subtree, network);
}

// Fills just one of the three fields, the one `before` reads for the same kind and locale. The
// collator key is optional because QCollatorSortKey has no default constructor.
TreeSortComparator::Key TreeSortComparator::keyOf(const ProcessSummary &row) const {
    Key key;
    if (kind_ != ColumnValueKind::name) {
        key.figure = figureOf(row);
    } else if (collatorIsC_) {
        key.foldedName = row.name.toCaseFolded();
    } else {
        key.nameKey = collator_.sortKey(row.name);
    }
    return key;
}

bool TreeSortComparator::before(const Key &lhs, const ProcessIdentity &lhsID, const Key &rhs,
                                const ProcessIdentity &rhsID) const {
    if (kind_ != ColumnValueKind::name) {
        return figureBefore(lhs.figure, lhsID, rhs.figure, rhsID);
    }
    // Dereferencing `nameKey` relies on both keys coming from `keyOf` of this comparator.
    const int order = collatorIsC_ ? lhs.foldedName.compare(rhs.foldedName) : lhs.nameKey->compare(*rhs.nameKey);
    return decide(order, lhsID, rhsID);
}

bool TreeSortComparator::figureBefore(const ColumnValue &lhs, const ProcessIdentity &lhsID, const ColumnValue &rhs,
                                      const ProcessIdentity &rhsID) const {
    int order = 0;  // <0: lhs has the smaller value, >0: the larger
    switch (kind_) {
    case ColumnValueKind::name:
        break;
    case ColumnValueKind::signedValue:
        // Compared rather than subtracted, since a difference of two extreme values could
        // overflow.
        order = lhs.signedValue < rhs.signedValue ? -1 : (lhs.signedValue > rhs.signedValue ? 1 : 0);
        break;
    case ColumnValueKind::unsignedValue:
        order = lhs.unsignedValue < rhs.unsignedValue ? -1 : (lhs.unsignedValue > rhs.unsignedValue ? 1 : 0);
        break;
    case ColumnValueKind::number: {
        const bool lhsNaN = std::isnan(lhs.number);
        const bool rhsNaN = std::isnan(rhs.number);
        // NaN is neither smaller nor larger than a number, so it would tie with each of them and
        // break the ordering std::stable_sort needs. Returning here bypasses the direction: 3 goes
        // before NaN both ways. Two NaNs leave `order` at 0 and go by identity.
        if (lhsNaN != rhsNaN) {
            return rhsNaN;  // a NaN never moves ahead of a number, in either direction
        }
        if (!lhsNaN) {
            order = lhs.number < rhs.number ? -1 : (lhs.number > rhs.number ? 1 : 0);
        }
        break;
    }
    }
    return decide(order, lhsID, rhsID);
}

bool TreeSortComparator::decide(int order, const ProcessIdentity &lhsID, const ProcessIdentity &rhsID) const {
    // Ties ignore the direction: with equal values pid 12 precedes pid 40 ascending and
    // descending. A row compared with itself gives false, as a strict ordering requires.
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
    // Makes two keys for each comparison, whereas `sorted` makes one for each row.
    return before(keyOf(lhs), lhs.identity, keyOf(rhs), rhs.identity);
}

IdentityList TreeSortComparator::sorted(const IdentityList &list, const ProcessMap &summaries) const {
    // Both branches order rows as `before` does, since for the other kinds it only passes the
    // figures on to `figureBefore`.
    if (kind_ == ColumnValueKind::name) {
        return sortPresent(
            list, summaries, [this](const ProcessSummary &row) { return keyOf(row); },
            [this](const Key &a, const ProcessIdentity &aID, const Key &b, const ProcessIdentity &bID) {
                return before(a, aID, b, bID);
            });
    }
    return sortPresent(
        list, summaries, [this](const ProcessSummary &row) { return figureOf(row); },
        [this](const ColumnValue &a, const ProcessIdentity &aID, const ColumnValue &b, const ProcessIdentity &bID) {
            return figureBefore(a, aID, b, bID);
        });
}

}  // namespace quillmoor::core
