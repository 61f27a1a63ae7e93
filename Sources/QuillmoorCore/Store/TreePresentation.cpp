// The tree's presentation: publishing display snapshots with the diff from the last published one, the
// outline's consumption of them, and what the expansion shows.
#include "Store/TreePresentation.h"

#include <utility>

#include "Diff/TreeDiffEngine.h"

namespace quillmoor::core {

void TreePresentation::publish(const PollShape &shape) {
    const DisplayTreeSnapshot &next = *current;
    const bool pending = pendingDiff.has_value();

    TreeDiff diff;
    bool metricOnly = false;
    if (isFrozen) {
        // A frozen tree keeps its rows in place: the outline only refreshes metrics and never patches.
        metricOnly = shape.sameIdentitySet && !shape.hasStructuralMutation && shape.metricsOnlyMutations &&
                     !shape.orderChanged;
        diff.toVersion = next.version;
        diff.operations.emplace_back(TreePatch::UpdateVisibleMetrics{next.visiblePreorder});
        diff.summary.isMetricOnly = metricOnly;
    } else {
        // The outline diffs again with its own expansion, pointer and scrolling state.
        const TreePatchInteractionContext quiet{false, false, std::nullopt};
        const DisplayTreeSnapshot *last = previous ? &*previous : nullptr;
        diff = TreeDiffEngine::diff(last, next, expanded, quiet);
        metricOnly = diff.summary.isMetricOnly;
    }

    // The span start survives while a diff is pending; otherwise the span begins at the last publication.
    SharedDisplayTreeSnapshot from = pending ? std::move(pendingDiffFrom) : std::move(previous);
    if (isFrozen) diff.fromVersion = from ? from->version : 0;
    previous = current;  // shared, not copied
    pendingDiffFrom = std::move(from);
    pendingSpanIsMetricOnly = pending ? (pendingSpanIsMetricOnly && metricOnly) : metricOnly;
    const TreeDiffSummary summary = diff.summary;
    pendingDiff = std::move(diff);

    const bool metricPoll = shape.sameIdentitySet && !shape.hasStructuralMutation && shape.metricsOnlyMutations;
    if (isFrozen) {
        lastUpdateWasMetricOnly = metricOnly;
        lastUpdateWasOrderOnly = false;
    } else if (summary.isMetricOnly) {
        lastUpdateWasMetricOnly = true;
        lastUpdateWasOrderOnly = false;
    } else if (summary.isOrderOnly) {
        lastUpdateWasMetricOnly = false;
        lastUpdateWasOrderOnly = true;
    } else if (summary.requiresFullReload) {
        lastUpdateWasMetricOnly = false;
        lastUpdateWasOrderOnly = false;
    } else {
        lastUpdateWasMetricOnly = metricPoll && !shape.orderChanged;
        lastUpdateWasOrderOnly = metricPoll && shape.orderChanged;
    }
}

std::optional<TreePresentation::ConsumedDiff> TreePresentation::consumeDiff() {
    if (!pendingDiff || !current) return std::nullopt;
    ConsumedDiff result{std::move(*pendingDiff), std::move(pendingDiffFrom), current};
    pendingDiff.reset();
    pendingDiffFrom.reset();
    pendingSpanIsMetricOnly = true;
    return result;
}

void TreePresentation::restartDiffAtCurrent() {
    pendingDiff.reset();
    pendingDiffFrom.reset();
    pendingSpanIsMetricOnly = true;
    if (current) previous = current;
}

TreeReloadAnimation TreePresentation::consumeReloadAnimation() {
    return std::exchange(reloadAnimation, TreeReloadAnimation::none);
}

bool TreePresentation::consumePendingFocusPopScrollIntoView() {
    return std::exchange(pendingFocusPopScrollIntoView, false);
}

bool TreePresentation::isSubtreeFullyExpanded(const ProcessIdentity &root, const ProcessMap &rows,
                                              const ChildrenByPid &children) const {
    if (!rows.contains(root)) return false;
    // Walks the subtree only until the first collapsed row with children: spawn reveals ask this of
    // ancestors up to init for every new process.
    IdentitySet seen{root};
    IdentityList stack{root};
    while (!stack.empty()) {
        const ProcessIdentity node = stack.back();
        stack.pop_back();
        if (!rows.contains(node)) continue;
        const auto kids = children.find(node.pid);
        if (kids == children.end() || kids->second.empty()) continue;
        if (!expanded.contains(node)) return false;
        for (const auto &child : kids->second) {
            if (seen.insert(child).second) stack.push_back(child);
        }
    }
    return true;
}

}  // namespace quillmoor::core
