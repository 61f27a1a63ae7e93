// Merge of the previous order with the new one, then a threshold test of every inversion within a sibling group.
#include "Tree/MetricSortHysteresis.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Tree/TreeStructure.h"

namespace quillmoor::core::MetricSortHysteresis {
namespace {

// The row's figure in the sorted column, its subtree sum where the column has one.
ColumnValue valueOf(const ProcessSummary &row, const SubtreeMetricsMap &subtree, TreeSortMode mode) {
    const auto it = isSubtreeColumn(mode) ? subtree.find(row.identity) : subtree.end();
    return columnValue(mode, row, it != subtree.end() ? &it->second : nullptr, nullptr);
}

bool isSignificant(const ProcessSummary &a, const ProcessSummary &b, const SubtreeMetricsMap &subtree,
                   TreeSortMode mode) {
    switch (sortTolerance(mode)) {
    case SortTolerance::share:
        // A NaN difference fails the comparison and so counts as small.
        return std::fabs(valueOf(a, subtree, mode).number - valueOf(b, subtree, mode).number) >= kShareThresholdPoints;
    case SortTolerance::memory: {
        const uint64_t va = valueOf(a, subtree, mode).unsignedValue;
        const uint64_t vb = valueOf(b, subtree, mode).unsignedValue;
        const uint64_t difference = va > vb ? va - vb : vb - va;
        const double onePercent = static_cast<double>(std::max(a.rssBytes, b.rssBytes)) * 0.01;
        const double threshold = std::max(static_cast<double>(kMinimumMemoryThresholdBytes), onePercent);
        return static_cast<double>(difference) >= threshold;
    }
    case SortTolerance::anyDifference:
        break;
    }
    return true;  // network modes: every inversion counts
}

}  // namespace

IdentityList presentationOrder(const IdentityList &semantic, const IdentityList &previous, const ProcessMap &summaries,
                               const SubtreeMetricsMap &subtreeMetrics, TreeSortMode sortMode,
                               TreeSortDirection sortDirection) {
    if (!isMetricSortMode(sortMode)) {
        return semantic;
    }
    return presentationOrder(semantic, previous, summaries, subtreeMetrics, sortMode, sortDirection,
                             TreeStructure::buildUnsortedChildren(summaries));
}

IdentityList presentationOrder(const IdentityList &semantic, const IdentityList &previous, const ProcessMap &summaries,
                               const SubtreeMetricsMap &subtreeMetrics, TreeSortMode sortMode, TreeSortDirection,
                               const ChildrenByPid &unsortedChildren) {
    if (!isMetricSortMode(sortMode)) {
        return semantic;
    }
    std::unordered_map<ProcessIdentity, std::size_t> semanticIndex;
    semanticIndex.reserve(semantic.size());
    for (std::size_t i = 0; i < semantic.size(); ++i) {
        semanticIndex.try_emplace(semantic[i], i);
    }
    IdentityList merged;
    merged.reserve(semantic.size());
    IdentitySet kept;
    for (const auto &identity : previous) {
        if (semanticIndex.contains(identity) && kept.insert(identity).second) {
            merged.push_back(identity);
        }
    }
    for (std::size_t i = 0; i < semantic.size(); ++i) {
        if (kept.insert(semantic[i]).second) {
            merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(std::min(i, merged.size())), semantic[i]);
        }
    }
    if (semantic.size() <= 1) {
        return merged;
    }
    std::unordered_map<ProcessIdentity, std::size_t> position;
    position.reserve(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        position.try_emplace(merged[i], i);
    }
    const auto inverted = [&](const ProcessIdentity &a, const ProcessIdentity &b) { return position.at(b) < position.at(a); };
    for (std::size_t j = 0; j + 1 < semantic.size(); ++j) {
        const ProcessIdentity &a = semantic[j];
        const ProcessIdentity &b = semantic[j + 1];
        if (inverted(a, b) && (!summaries.contains(a) || !summaries.contains(b))) {
            return semantic;
        }
    }
    // The outline shows rows only beside their siblings, so an inversion counts within its sibling group: a
    // group whose own inversions are all small keeps its previous order, whatever changes elsewhere (in the
    // tree modes that is what keeps two subtrees of nearly equal totals from trading places every poll).
    std::unordered_map<ProcessIdentity, int32_t> groupOf;
    groupOf.reserve(summaries.size());
    for (const auto &[parentPid, children] : unsortedChildren) {
        for (const auto &child : children) groupOf.try_emplace(child, parentPid);
    }
    std::unordered_map<int32_t, IdentityList> semanticByGroup;
    for (const auto &identity : semantic) {
        if (const auto it = groupOf.find(identity); it != groupOf.end()) semanticByGroup[it->second].push_back(identity);
    }
    std::unordered_set<int32_t> reordered;
    for (const auto &[group, members] : semanticByGroup) {
        for (std::size_t j = 0; j + 1 < members.size(); ++j) {
            if (inverted(members[j], members[j + 1]) &&
                isSignificant(summaries.at(members[j]), summaries.at(members[j + 1]), subtreeMetrics, sortMode)) {
                reordered.insert(group);
                break;
            }
        }
    }
    if (reordered.empty()) {
        return merged;
    }
    // A reordered group takes the new order in the places its rows hold in the merged list.
    std::unordered_map<int32_t, std::size_t> nextOf;
    for (auto &slot : merged) {
        const auto group = groupOf.find(slot);
        if (group == groupOf.end() || !reordered.contains(group->second)) continue;
        slot = semanticByGroup.at(group->second)[nextOf[group->second]++];
    }
    return merged;
}

}  // namespace quillmoor::core::MetricSortHysteresis
