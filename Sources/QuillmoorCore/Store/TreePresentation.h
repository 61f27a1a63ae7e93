// How the tree is shown: sort, search, selection, subtree focus, expansion, pins, freezing with the changes
// it holds back, row marks, and the display snapshot published with its pending diff. Plain state owned by
// the store, which announces its changes; the outline's pointer state is kept here unannounced.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "Diff/TreeDiff.h"
#include "Model/ProcessMutation.h"
#include "Model/ProcessSummary.h"
#include "Model/TreeReloadAnimation.h"
#include "Model/TreeSortMode.h"
#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class TreePresentation {
public:
    // What a poll brought, for the publication's diff and its last-update kind.
    struct PollShape {
        bool sameIdentitySet = false;
        bool hasStructuralMutation = false;
        bool metricsOnlyMutations = false;
        bool orderChanged = false;
    };
    // Publishes the current snapshot with the diff from the last published one. A pending diff keeps the
    // start of its span, so the outline patches from what it shows.
    void publish(const PollShape &shape);

    struct ConsumedDiff {
        TreeDiff diff;
        SharedDisplayTreeSnapshot from;
        SharedDisplayTreeSnapshot to;
    };
    std::optional<ConsumedDiff> consumeDiff();
    void restartDiffAtCurrent();
    bool hasPendingStructuralDiff() const { return pendingDiff.has_value() && !pendingSpanIsMetricOnly; }
    TreeReloadAnimation consumeReloadAnimation();
    bool consumePendingFocusPopScrollIntoView();
    // True when every row of the subtree with children is expanded.
    bool isSubtreeFullyExpanded(const ProcessIdentity &root, const ProcessMap &rows,
                                const ChildrenByPid &children) const;
    // The order the tree shows while not browsing.
    const IdentityList &liveOrder(const IdentityList &polledOrder) const {
        return isFrozen ? frozenOrder : polledOrder;
    }

    // Settings
    TreeSortMode sortMode = TreeSortMode::treeCPU;
    TreeSortDirection sortDirection = TreeSortDirection::descending;
    QString searchQuery;

    // Selection, focus, expansion, pins, marks
    std::optional<ProcessIdentity> selected;
    std::optional<ProcessSummary> inspectorStaleSummary;  // the selected row after it ended
    std::optional<ProcessIdentity> focused;
    IdentityList focusStack;  // outer focus roots, innermost last
    bool pendingFocusPopScrollIntoView = false;
    IdentitySet expanded;
    IdentitySet pinned;
    RowStateMap rowStates;

    // Freezing
    bool isFrozen = false;
    bool freezeOnSelection = true;
    IdentityList frozenOrder;
    std::vector<ProcessMutation> pendingMutations;
    // The rows that ended while frozen, by identity: a pid reused meanwhile must not be mistaken for them.
    IdentityList pendingEnded;
    int64_t pendingStructuralCount = 0;

    // Interaction, set by the outline; never announced.
    bool isPointerOverTree = false;
    bool isReorderHeldForPointer = false;

    // Publication. Readers build the display snapshot and the subtree totals when none is there yet: a
    // cache fill, not a change, so these are mutable.
    TreeReloadAnimation reloadAnimation = TreeReloadAnimation::none;
    mutable uint64_t revisionCounter = 0;
    mutable SharedDisplayTreeSnapshot current;
    SharedDisplayTreeSnapshot previous;
    std::optional<TreeDiff> pendingDiff;
    SharedDisplayTreeSnapshot pendingDiffFrom;
    bool pendingSpanIsMetricOnly = true;
    bool lastUpdateWasMetricOnly = false;
    bool lastUpdateWasOrderOnly = false;
    // Shared so that a poll can keep its own figures while the cache is dropped and refilled meanwhile.
    mutable std::shared_ptr<const SubtreeMetricsMap> subtreeMetricsCache;
};

}  // namespace quillmoor::core
