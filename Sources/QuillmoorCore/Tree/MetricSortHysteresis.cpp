// Merge of the previous order with the new one, then a threshold test of every inversion.
#include "Tree/MetricSortHysteresis.h"

#include <algorithm>
#include <cmath>

namespace quillmoor::core::MetricSortHysteresis {
namespace {

double shareOf(const ProcessSummary &row, const SubtreeMetricsMap &subtree, TreeSortMode mode) {
    const auto it = subtree.find(row.identity);
    switch (mode) {
    case TreeSortMode::treeCPU:
        return it != subtree.end() ? it->second.treeCPU : row.cpuPercent;
    case TreeSortMode::treeGPU:
        return it != subtree.end() ? it->second.treeGPU : row.gpuPercent;
    case TreeSortMode::gpu:
        return row.gpuPercent;
    default:
        return row.cpuPercent;
    }
}

uint64_t memoryOf(const ProcessSummary &row, const SubtreeMetricsMap &subtree, TreeSortMode mode) {
    if (mode == TreeSortMode::treeRSS) {
        if (const auto it = subtree.find(row.identity); it != subtree.end()) {
            return it->second.treeRSS;
        }
    }
    return row.rssBytes;
}

bool isSignificant(const ProcessSummary &a, const ProcessSummary &b, const SubtreeMetricsMap &subtree,
                   TreeSortMode mode) {
    switch (mode) {
    case TreeSortMode::cpu:
    case TreeSortMode::gpu:
    case TreeSortMode::treeCPU:
    case TreeSortMode::treeGPU:
        // A NaN difference fails the comparison and so counts as small.
        return std::fabs(shareOf(a, subtree, mode) - shareOf(b, subtree, mode)) >= kShareThresholdPoints;
    case TreeSortMode::rss:
    case TreeSortMode::treeRSS: {
        const uint64_t va = memoryOf(a, subtree, mode);
        const uint64_t vb = memoryOf(b, subtree, mode);
        const uint64_t difference = va > vb ? va - vb : vb - va;
        const double onePercent = static_cast<double>(std::max(a.rssBytes, b.rssBytes)) * 0.01;
        const double threshold = std::max(static_cast<double>(kMinimumMemoryThresholdBytes), onePercent);
        return static_cast<double>(difference) >= threshold;
    }
    default:
        return true;  // network modes: every inversion counts
    }
}

}  // namespace

IdentityList presentationOrder(const IdentityList &semantic, const IdentityList &previous, const ProcessMap &summaries,
                               const SubtreeMetricsMap &subtreeMetrics, TreeSortMode sortMode, TreeSortDirection) {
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
    for (std::size_t j = 0; j + 1 < semantic.size(); ++j) {
        const ProcessIdentity &a = semantic[j];
        const ProcessIdentity &b = semantic[j + 1];
        if (position.at(b) >= position.at(a)) {
            continue;
        }
        const auto rowA = summaries.find(a);
        const auto rowB = summaries.find(b);
        if (rowA == summaries.end() || rowB == summaries.end()) {
            return semantic;
        }
        if (isSignificant(rowA->second, rowB->second, subtreeMetrics, sortMode)) {
            return semantic;
        }
    }
    return merged;
}

}  // namespace quillmoor::core::MetricSortHysteresis
