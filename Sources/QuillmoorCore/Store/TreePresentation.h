// How the tree is shown: sort, search, selection, subtree focus, expansion, pins, freezing with the changes
// it holds back, row marks, and the display snapshot published with its pending diff. The store announces
// the changes its operations report; the outline's pointer state is kept here unannounced.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "Diff/TreeDiff.h"
#include "Model/PinnedProcessRef.h"
#include "Model/ProcessMutation.h"
#include "Model/ProcessSummary.h"
#include "Model/TreeReloadAnimation.h"
#include "Model/TreeSortMode.h"
#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/ListedChildren.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class SpawnParentLookup;

class TreePresentation {
public:
    // The rows and children lists the tree shows: the browsed snapshot's or the live ones. Valid until they
    // change.
    struct Shown {
        const ProcessMap &rows;
        const ChildrenByPid &children;
    };
    // What an operation changed, for the store to report.
    struct Effects {
        bool selection = false;
        bool focus = false;           // focus root, its stack, or the scroll asked for after leaving one
        bool focusedRoot = false;     // the focus root itself: the display snapshot shows another subtree
        bool expansion = false;
        bool rowStates = false;
        bool frozen = false;
        bool displayTree = false;     // the reload animation
        Effects &operator|=(const Effects &other);
    };

    // The identity itself when it is a row, else the newest row with its pid.
    static std::optional<ProcessIdentity> resolve(const ProcessIdentity &identity, const ProcessMap &rows);
    // The parent a row is listed under; several only in a damaged map, where the smallest is taken.
    static std::optional<int32_t> listedParentPid(const ProcessIdentity &identity, const ChildrenByPid &children);

    // Settings
    TreeSortMode sortMode() const { return sortMode_; }
    void setSortMode(TreeSortMode mode) { sortMode_ = mode; }
    TreeSortDirection sortDirection() const { return sortDirection_; }
    void setSortDirection(TreeSortDirection direction) { sortDirection_ = direction; }
    const QString &searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString &query) { searchQuery_ = query; }

    // Selection and row marks
    const std::optional<ProcessIdentity> &selected() const { return selected_; }
    void setSelected(const std::optional<ProcessIdentity> &identity) { selected_ = identity; }
    // A new selection drops the ended row kept for the inspector and the old selection's mark.
    Effects select(const std::optional<ProcessIdentity> &identity);
    const std::optional<ProcessSummary> &inspectorStaleSummary() const { return inspectorStaleSummary_; }
    // After an unfrozen poll: keeps the selected row the poll lost (`previous`, its last row) for the
    // inspector and marks it ended; a selected row that is back live loses that mark.
    Effects keepEndedSelection(const std::optional<ProcessSummary> &previous, const ProcessMap &polled);
    // The row the inspector shows: the current one, else the ended one kept.
    std::optional<ProcessSummary> inspectorSummary(const std::optional<ProcessIdentity> &identity,
                                                   const ProcessMap &rows) const;
    const RowStateMap &rowStates() const { return rowStates_; }
    void setRowStates(const RowStateMap &states) { rowStates_ = states; }
    bool setRowState(const ProcessIdentity &identity, RowPresentationState state);
    bool removeRowState(const ProcessIdentity &identity);
    // Marks left on the pids of ended processes go before a successor that reused the pid inherits them.
    bool dropMarksOfEndedPids(const std::vector<ProcessMutation> &mutations, const ProcessMap &live);

    // Pins
    const IdentitySet &pinned() const { return pinned_; }
    void setPinned(const IdentitySet &identities) { pinned_ = identities; }
    std::vector<PinnedProcessRef> pinnedRefs() const;

    // Subtree focus. Roots are resolved rows of `shown`.
    const std::optional<ProcessIdentity> &focused() const { return focused_; }
    void setFocused(const std::optional<ProcessIdentity> &identity) { focused_ = identity; }
    const IdentityList &focusStack() const { return focusStack_; }
    // A root inside the focused subtree stacks the outer one; any other starts afresh.
    Effects enterFocus(const ProcessIdentity &root, const Shown &shown);
    // Back to the outer root, else out of focus.
    Effects popFocus(const Shown &shown);
    Effects clearFocus(const Shown &shown);
    // After a poll: roots that ended go, the focus falling back to the nearest outer root still shown.
    Effects keepFocusOnShownRows(const Shown &shown);
    bool pendingFocusPopScrollIntoView() const { return pendingFocusPopScrollIntoView_; }
    bool consumePendingFocusPopScrollIntoView();

    // Expansion
    const IdentitySet &expanded() const { return expanded_; }
    void setExpanded(const IdentitySet &identities) { expanded_ = identities; }
    bool expand(const ProcessIdentity &identity);
    // Every row of the subtree with children expanded; false for a root not shown.
    bool expandSubtree(const ProcessIdentity &root, const Shown &shown);
    bool collapseSubtree(const ProcessIdentity &root, const Shown &shown);
    // True when every row of the subtree with children is expanded. `holders`: the newest shown row of each pid,
    // when the caller has them.
    bool isSubtreeFullyExpanded(const ProcessIdentity &root, const Shown &shown,
                                const HolderByPid *holders = nullptr) const;
    // A spawned row's parent opens when its subtree, or that of an expanded ancestor, is fully open.
    bool revealSpawn(const ProcessIdentity &parent, const SpawnParentLookup &lookup, const Shown &shown);

    // Freezing
    bool isFrozen() const { return isFrozen_; }
    void setFrozenFlag(bool frozen) { isFrozen_ = frozen; }
    bool freezeOnSelection() const { return freezeOnSelection_; }
    void setFreezeOnSelection(bool value) { freezeOnSelection_ = value; }
    const IdentityList &frozenOrder() const { return frozenOrder_; }
    void setFrozenOrder(IdentityList order) { frozenOrder_ = std::move(order); }
    int64_t pendingStructuralCount() const { return pendingStructuralCount_; }
    // Holds the rows in `liveOrder`.
    void freeze(const IdentityList &liveOrder);
    // Lets go: the held-back changes and marks go, and the rows recorded as ended are handed back to be
    // dropped; a pid reused while frozen belongs to a live process.
    struct Thawed {
        IdentityList ended;
        Effects effects;
    };
    Thawed thaw();
    // The order the tree shows while not browsing.
    const IdentityList &liveOrder(const IdentityList &polledOrder) const {
        return isFrozen_ ? frozenOrder_ : polledOrder;
    }
    // One frozen poll's bookkeeping: the mutations held back, spawned rows joining the end of the frozen
    // order and ended rows recorded, each once.
    class FrozenPoll {
    public:
        explicit FrozenPoll(TreePresentation &tree) : tree_(tree) {}
        void holdBack(const ProcessMutation &mutation) { tree_.pendingMutations_.push_back(mutation); }
        void appendSpawned(const ProcessIdentity &identity);
        void recordEnded(const ProcessIdentity &identity);
        // The count of held-back changes brought up to date; true when it changed.
        bool finish();

    private:
        TreePresentation &tree_;
        // Built on first use: building them per spawn or end cost a walk over every row for each.
        std::optional<IdentitySet> inFrozenOrder_;
        std::optional<IdentitySet> recordedEnded_;
    };

    // Interaction, set by the outline; never announced.
    bool isPointerOverTree() const { return isPointerOverTree_; }
    void setIsPointerOverTree(bool value) { isPointerOverTree_ = value; }
    bool isReorderHeldForPointer() const { return isReorderHeldForPointer_; }
    void setIsReorderHeldForPointer(bool value) { isReorderHeldForPointer_ = value; }

    // Publication
    TreeReloadAnimation reloadAnimation() const { return reloadAnimation_; }
    bool setReloadAnimation(TreeReloadAnimation animation);
    TreeReloadAnimation consumeReloadAnimation();
    bool lastUpdateWasMetricOnly() const { return lastUpdateWasMetricOnly_; }
    bool lastUpdateWasOrderOnly() const { return lastUpdateWasOrderOnly_; }
    bool setLastUpdateKind(bool metricOnly, bool orderOnly);
    // Readers build the display snapshot when none is there yet: a cache fill, not a change.
    const SharedDisplayTreeSnapshot &current() const { return current_; }
    uint64_t nextRevision() const { return ++revisionCounter_; }
    const DisplayTreeSnapshot &setCurrent(DisplayTreeSnapshot snapshot) const;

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
    const std::optional<TreeDiff> &pendingDiff() const { return pendingDiff_; }
    const SharedDisplayTreeSnapshot &pendingDiffFrom() const { return pendingDiffFrom_; }
    bool hasPendingStructuralDiff() const { return pendingDiff_.has_value() && !pendingSpanIsMetricOnly_; }

    // The subtree totals of the rows shown, filled on first use. Shared so that a poll can keep its own
    // figures while the cache is dropped and refilled meanwhile.
    const std::shared_ptr<const SubtreeMetricsMap> &subtreeMetricsCache() const { return subtreeMetricsCache_; }
    void cacheSubtreeMetrics(std::shared_ptr<const SubtreeMetricsMap> metrics) const {
        subtreeMetricsCache_ = std::move(metrics);
    }
    void dropSubtreeMetrics() { subtreeMetricsCache_.reset(); }

private:
    static std::optional<IdentitySet> resolvedSubtree(const ProcessIdentity &root, const Shown &shown);
    bool ensureExpanded(const ProcessIdentity &root, const Shown &shown);
    bool expandAncestors(const ProcessIdentity &identity, const Shown &shown);
    Effects leaveFocus(const ProcessIdentity &root, const Shown &shown);
    bool shouldRevealSpawnUnderAncestor(const ProcessIdentity &parent, const SpawnParentLookup &lookup,
                                        const Shown &shown) const;

    // Settings
    TreeSortMode sortMode_ = TreeSortMode::treeCPU;
    TreeSortDirection sortDirection_ = TreeSortDirection::descending;
    QString searchQuery_;

    // Selection, focus, expansion, pins, marks
    std::optional<ProcessIdentity> selected_;
    std::optional<ProcessSummary> inspectorStaleSummary_;  // the selected row after it ended
    std::optional<ProcessIdentity> focused_;
    IdentityList focusStack_;  // outer focus roots, innermost last
    bool pendingFocusPopScrollIntoView_ = false;
    IdentitySet expanded_;
    IdentitySet pinned_;
    RowStateMap rowStates_;

    // Freezing
    bool isFrozen_ = false;
    bool freezeOnSelection_ = true;
    IdentityList frozenOrder_;
    std::vector<ProcessMutation> pendingMutations_;
    // The rows that ended while frozen, by identity: a pid reused meanwhile must not be mistaken for them.
    IdentityList pendingEnded_;
    int64_t pendingStructuralCount_ = 0;

    // Interaction
    bool isPointerOverTree_ = false;
    bool isReorderHeldForPointer_ = false;

    // Publication
    TreeReloadAnimation reloadAnimation_ = TreeReloadAnimation::none;
    mutable uint64_t revisionCounter_ = 0;
    mutable SharedDisplayTreeSnapshot current_;
    SharedDisplayTreeSnapshot previous_;
    std::optional<TreeDiff> pendingDiff_;
    SharedDisplayTreeSnapshot pendingDiffFrom_;
    bool pendingSpanIsMetricOnly_ = true;
    bool lastUpdateWasMetricOnly_ = false;
    bool lastUpdateWasOrderOnly_ = false;
    mutable std::shared_ptr<const SubtreeMetricsMap> subtreeMetricsCache_;
};

}  // namespace quillmoor::core
