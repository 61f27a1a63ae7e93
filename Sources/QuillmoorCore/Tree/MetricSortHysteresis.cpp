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
    // One entry per identity of the semantic order, read and written by every step below: a poll of
    // thousands of rows then fills one hash table rather than one per step.
    struct Place {
        std::size_t position = 0;  // in the merged order
        int32_t group = 0;         // parent pid of its sibling group
        bool kept = false;         // already placed in the merged order
        bool grouped = false;
    };
    std::unordered_map<ProcessIdentity, Place> places;
    places.reserve(semantic.size());
    for (const auto &identity : semantic) {
        places.try_emplace(identity);
    }
    IdentityList merged;
    merged.reserve(semantic.size());
    for (const auto &identity : previous) {
        const auto it = places.find(identity);
        if (it != places.end() && !it->second.kept) {
            it->second.kept = true;
            merged.push_back(identity);
        }
    }
    for (std::size_t i = 0; i < semantic.size(); ++i) {
        Place &place = places.at(semantic[i]);
        if (!place.kept) {
            place.kept = true;
            merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(std::min(i, merged.size())), semantic[i]);
        }
    }
    if (semantic.size() <= 1) {
        return merged;
    }
    for (std::size_t i = 0; i < merged.size(); ++i) {
        places.at(merged[i]).position = i;
    }
    const auto inverted = [&](const ProcessIdentity &a, const ProcessIdentity &b) {
        return places.at(b).position < places.at(a).position;
    };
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
    for (const auto &[parentPid, children] : unsortedChildren) {
        for (const auto &child : children) {
            const auto it = places.find(child);
            if (it != places.end() && !it->second.grouped) {
                it->second.grouped = true;
                it->second.group = parentPid;
            }
        }
    }
    std::unordered_map<int32_t, IdentityList> semanticByGroup;
    for (const auto &identity : semantic) {
        if (const Place &place = places.at(identity); place.grouped) semanticByGroup[place.group].push_back(identity);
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
        const Place &place = places.at(slot);
        if (!place.grouped || !reordered.contains(place.group)) continue;
        slot = semanticByGroup.at(place.group)[nextOf[place.group]++];
    }
    return merged;
}

}  // namespace quillmoor::core::MetricSortHysteresis
