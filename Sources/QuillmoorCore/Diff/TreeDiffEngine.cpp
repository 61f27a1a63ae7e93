// The decision ladder (context, freeze, scrolling, equal groups), then one plan per changed, expanded sibling
// group: removes and inserts by position, greedy moves inside the kept rows, limits, hover hold.
#include "Diff/TreeDiffEngine.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Instrumentation/PollWorkCounters.h"

namespace quillmoor::core {
namespace {

// Plans the patch from one display tree to the next. The entry points wrap plan() with a basis,
// the record that decides whether a finished diff may be reused. plan() leaves early with a reload
// or a metrics refresh where it can, and otherwise gathers operations and costs group by group
// before testing limits and the pointer. Indexes are positional and differ by kind: removes count
// in the old child list, inserts in the new one, moves among the kept rows alone, so operations
// must be applied in the sorted order.
const IdentityList &childrenOf(const DisplayTreeSnapshot &tree, const OptionalParent &parent) {
    return tree.children(parent);
}

// Root level first, then pid ascending, then start time ascending.
bool parentOrderLess(const OptionalParent &a, const OptionalParent &b) {
    // Two root levels compare as not less, which keeps this the strict ordering that stable_sort
    // requires.
    if (!a || !b) return !a && b;
    if (a->pid != b->pid) return a->pid < b->pid;
    return a->startTimeUnixMs < b->startTimeUnixMs;
}

// The first difference in this order wins: if both the freeze and the query changed, the reason is
// freezeTransition.
std::optional<TreePatchFallbackReason> contextChangeReason(const DisplayTreeContext &a, const DisplayTreeContext &b) {
    if (a.isFrozen != b.isFrozen) return TreePatchFallbackReason::freezeTransition;
    if (a.isBrowsingSavedSnapshot != b.isBrowsingSavedSnapshot) return TreePatchFallbackReason::browsingModeChanged;
    if (a.searchQuery != b.searchQuery) return TreePatchFallbackReason::searchChanged;
    if (a.focusedIdentity != b.focusedIdentity) return TreePatchFallbackReason::subtreeFocusChanged;
    if (a.sortMode != b.sortMode || a.sortDirection != b.sortDirection) return TreePatchFallbackReason::searchChanged;
    return std::nullopt;
}

// The cost stays at zero, even when a plan was already counted and then given up as too large.
TreeDiff fullReload(const DisplayTreeSnapshot *previous, const DisplayTreeSnapshot &next,
                    TreePatchFallbackReason reason) {
    TreeDiff diff;
    diff.fromVersion = previous ? previous->version : 0;
    diff.toVersion = next.version;
    diff.operations.emplace_back(TreePatch::FullReload{reason});
    diff.summary.requiresFullReload = true;
    diff.summary.fallbackReason = reason;
    return diff;
}

// With metricOnly false, structural changes exist but are held back, and cost describes that held
// plan rather than the single operation listed here.
TreeDiff metricsUpdate(const DisplayTreeSnapshot &previous, const DisplayTreeSnapshot &next, bool metricOnly,
                       const TreePatchCost &cost) {
    TreeDiff diff;
    diff.fromVersion = previous.version;
    diff.toVersion = next.version;
    diff.operations.emplace_back(TreePatch::UpdateVisibleMetrics{next.visiblePreorder});
    diff.summary.isMetricOnly = metricOnly;
    diff.cost = cost;
    return diff;
}

// Parents whose child lists differ between the two trees, in parent order; empty when every group is equal.
std::vector<OptionalParent> changedParents(const DisplayTreeSnapshot &previous, const DisplayTreeSnapshot &next) {
    std::vector<OptionalParent> changed;
    if (previous.roots != next.roots) changed.emplace_back(std::nullopt);
    for (const auto &[parentPid, list] : previous.childrenByParentPid) {
        const OptionalParent parent = previous.holderOfChildren(parentPid);
        if (parent && list != childrenOf(next, parent)) changed.push_back(parent);
    }
    // The loop above sees only parents with an entry in the previous tree; this one adds those
    // that have just gained children. A parent that already had some fails the empty test, having
    // been compared above.
    for (const auto &[parentPid, list] : next.childrenByParentPid) {
        const OptionalParent parent = next.holderOfChildren(parentPid);
        if (parent && childrenOf(previous, parent).empty()) changed.push_back(parent);
    }
    // Sorting keeps the order of the plan independent of how the maps are iterated.
    std::stable_sort(changed.begin(), changed.end(), parentOrderLess);
    return changed;
}

bool parentDiffers(const DisplayTreeSnapshot &previous, const DisplayTreeSnapshot &next,
                   const ProcessIdentity &identity) {
    auto before = previous.parentByIdentity.find(identity);
    // A row with no entry on one side has appeared or vanished; that is left to the list
    // comparison and does not count as reparenting.
    if (before == previous.parentByIdentity.end()) return false;
    auto after = next.parentByIdentity.find(identity);
    if (after == next.parentByIdentity.end()) return false;
    return before->second != after->second;
}

IdentitySet reparentedIdentities(const DisplayTreeSnapshot &previous, const DisplayTreeSnapshot &next) {
    IdentitySet reparented;
    for (const auto &identity : next.visiblePreorder) {
        if (parentDiffers(previous, next, identity)) reparented.insert(identity);
    }
    // A row that was visible but now sits under a collapsed parent is missing from the new
    // preorder, so the old one is walked too. The summary test leaves out rows the next tree no
    // longer has.
    for (const auto &identity : previous.visiblePreorder) {
        if (next.summariesByIdentity->contains(identity) && parentDiffers(previous, next, identity)) {
            reparented.insert(identity);
        }
    }
    return reparented;
}

// Order is ignored on purpose: a pure reorder must compare as equal here.
bool sameVisibleSet(const DisplayTreeSnapshot &previous, const DisplayTreeSnapshot &next) {
    const IdentitySet before(previous.visiblePreorder.begin(), previous.visiblePreorder.end());
    const IdentitySet after(next.visiblePreorder.begin(), next.visiblePreorder.end());
    return before == after;
}

// The row counts are identities, not operations: one Remove may carry many rows.
struct GroupDiffResult {
    std::vector<TreePatchOperation> operations;
    int64_t insertedRows = 0;
    int64_t removedRows = 0;
    int64_t moves = 0;
};

// Index of the first occurrence of each identity in a list.
std::unordered_map<ProcessIdentity, int64_t> firstPositions(const IdentityList &list) {
    std::unordered_map<ProcessIdentity, int64_t> positions;
    positions.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) positions.try_emplace(list[i], static_cast<int64_t>(i));
    return positions;
}

// Example: old A B C D, new C A E. The remove takes B and D at 1 and 3, the insert puts E at 2,
// and the kept rows A C become C A through one move from 1 to 0. That move counts among the kept
// rows only, not in either full list.
GroupDiffResult diffSiblingGroup(const OptionalParent &parent, const IdentityList &oldChildren,
                                 const IdentityList &newChildren, const IdentitySet &reparented) {
    GroupDiffResult result;
    const auto oldPositions = firstPositions(oldChildren);
    const auto newPositions = firstPositions(newChildren);

    TreePatch::Remove remove{parent, {}, {}};
    IdentityList keptOld;
    for (const auto &identity : oldChildren) {
        // A reparented row counts as gone here and as new in the loop below, even if both lists
        // hold it, so it is removed and inserted but never moved.
        if (!newPositions.contains(identity) || reparented.contains(identity)) {
            remove.indexes.push_back(oldPositions.at(identity));
            remove.identities.push_back(identity);
        } else {
            keptOld.push_back(identity);
        }
    }
    TreePatch::Insert insert{parent, {}, {}};
    IdentityList keptNew;
    for (const auto &identity : newChildren) {
        if (!oldPositions.contains(identity) || reparented.contains(identity)) {
            insert.indexes.push_back(newPositions.at(identity));
            insert.identities.push_back(identity);
        } else {
            keptNew.push_back(identity);
        }
    }
    // Both counts are taken before the operations are moved into the result, which may leave the
    // lists empty.
    result.removedRows = static_cast<int64_t>(remove.identities.size());
    result.insertedRows = static_cast<int64_t>(insert.identities.size());
    if (result.removedRows > 0) result.operations.emplace_back(std::move(remove));
    if (result.insertedRows > 0) result.operations.emplace_back(std::move(insert));
    auto moves = TreeDiffEngine::planSameParentMoves(parent, keptOld, keptNew);
    result.moves = static_cast<int64_t>(moves.size());
    for (auto &move : moves) result.operations.push_back(std::move(move));
    return result;
}

// The previous tree's entry wins, so a row that moved is deferred with the group it is still shown in.
std::optional<OptionalParent> parentOf(const ProcessIdentity &identity, const DisplayTreeSnapshot &previous,
                                       const DisplayTreeSnapshot &next) {
    if (auto it = previous.parentByIdentity.find(identity); it != previous.parentByIdentity.end()) return it->second;
    if (auto it = next.parentByIdentity.find(identity); it != next.parentByIdentity.end()) return it->second;
    // The outer none means neither tree has an entry for the row; an inner none stands for the
    // root level. Callers must test the outer one first.
    return std::nullopt;
}

bool touchesGroup(const TreePatchOperation &operation, const OptionalParent &group) {
    if (const auto *op = std::get_if<TreePatch::Insert>(&operation)) return op->parent == group;
    if (const auto *op = std::get_if<TreePatch::Remove>(&operation)) return op->parent == group;
    if (const auto *op = std::get_if<TreePatch::ReloadSubtree>(&operation)) return op->parent == group;
    if (const auto *op = std::get_if<TreePatch::Move>(&operation)) {
        return op->fromParent == group || op->toParent == group;
    }
    // Operations that name no parent, such as a metrics update, disturb no group.
    return false;
}

bool touchesHoveredGroup(const std::vector<TreePatchOperation> &plan, const OptionalParent &hoveredParent) {
    return std::any_of(plan.begin(), plan.end(),
                       [&](const TreePatchOperation &op) { return touchesGroup(op, hoveredParent); });
}

// Removes, then inserts, then moves, then reloads; the planned order stands within each class.
int applicationClass(const TreePatchOperation &operation) {
    if (std::holds_alternative<TreePatch::Remove>(operation)) return 0;
    if (std::holds_alternative<TreePatch::Insert>(operation)) return 1;
    if (std::holds_alternative<TreePatch::Move>(operation)) return 2;
    // In a plan being sorted this is ReloadSubtree; the metrics update is appended only after the
    // sort.
    return 3;
}

// Stability matters: each move's indexes presuppose the moves planned before it in its group, so
// reordering them would shift the wrong rows.
void sortOperationsForApplication(std::vector<TreePatchOperation> &plan) {
    std::stable_sort(plan.begin(), plan.end(), [](const TreePatchOperation &a, const TreePatchOperation &b) {
        return applicationClass(a) < applicationClass(b);
    });
}

}  // namespace

namespace {

// Counts, over the positions of the old list, the children not placed yet: how many of them precede a given
// one is how far it sits behind its new place.
class UnplacedCounter {
public:
    // A binary indexed tree built in linear time, with every position starting as unplaced. For
    // size 4 the slots 1 to 4 hold 1, 2, 1, 4.
    explicit UnplacedCounter(size_t size) : tree_(size + 1, 0) {
        for (size_t i = 1; i <= size; ++i) {
            tree_[i] += 1;
            // i & (~i + 1) is the lowest set bit of i. Slot i is complete by now, so it passes its
            // sum to the next slot covering it: 6 has lowest bit 2 and feeds 8.
            if (const size_t up = i + (i & (~i + 1)); up <= size) tree_[up] += tree_[i];
        }
    }
    size_t before(size_t position) const {
        size_t count = 0;
        // The zero-based position equals the number of slots in front of it. For position 3 this
        // adds slots 3 and 2, giving 1 + 2 = 3 while nothing is placed.
        for (size_t i = position; i > 0; i -= i & (~i + 1)) count += tree_[i];
        return count;
    }
    void place(size_t position) {
        // Slots count from 1, hence the + 1. A position may be placed only once, since a second
        // time would wrap the unsigned counts.
        for (size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] -= 1;
    }

private:
    std::vector<size_t> tree_;
};

// The same children in both lists, each once: where each is found in the old list.
std::optional<std::vector<size_t>> oldPositionsOfSameChildren(const IdentityList &oldChildren,
                                                              const IdentityList &newChildren) {
    // With equal lengths and no repeats on either side, finding each new child in the old list is
    // enough to prove a reordering.
    if (oldChildren.size() != newChildren.size()) return std::nullopt;
    std::unordered_map<ProcessIdentity, size_t> positions;
    positions.reserve(oldChildren.size());
    for (size_t i = 0; i < oldChildren.size(); ++i) {
        if (!positions.try_emplace(oldChildren[i], i).second) return std::nullopt;
    }
    std::vector<size_t> result;
    result.reserve(newChildren.size());
    for (const ProcessIdentity &identity : newChildren) {
        const auto it = positions.find(identity);
        // SIZE_MAX marks a child already taken; it cannot be a real index.
        if (it == positions.end() || it->second == SIZE_MAX) return std::nullopt;
        result.push_back(it->second);
        it->second = SIZE_MAX;  // a second appearance in the new list is not the same set
    }
    return result;
}

}  // namespace

// Each new position in turn takes its child from where it stands in the working list, which is the new
// list's placed prefix followed by the old list's unplaced children in their old order.
std::vector<TreePatchOperation> TreeDiffEngine::planSameParentMoves(const OptionalParent &parent,
                                                                    const std::vector<ProcessIdentity> &oldChildren,
                                                                    const std::vector<ProcessIdentity> &newChildren) {
    std::vector<TreePatchOperation> moves;
    if (newChildren.empty() || oldChildren == newChildren) return moves;
    // A group of thousands of siblings (a shell's spawned jobs) reorders on many polls: its working list is
    // not searched and shifted per move but counted, in n log n.
    if (const auto oldPositions = oldPositionsOfSameChildren(oldChildren, newChildren)) {
        // Example: old A B C D, new D B A C. D has 3 unplaced rows ahead and moves from 3 to 0. B
        // then has only A ahead and moves from 2 to 1. A and C have none ahead and stay.
        UnplacedCounter unplaced(oldChildren.size());
        for (size_t i = 0; i < newChildren.size(); ++i) {
            const size_t from = (*oldPositions)[i];
            const size_t behind = unplaced.before(from);
            unplaced.place(from);
            // With no unplaced row ahead of it, the child already stands at i, right after the
            // placed prefix.
            if (behind == 0) continue;
            // The source index is the i placed rows plus the unplaced ones ahead, which is where
            // the working list would show the child without being built.
            moves.emplace_back(TreePatch::Move{newChildren[i], parent, static_cast<int64_t>(i + behind), parent,
                                               static_cast<int64_t>(i)});
        }
        return moves;
    }
    // Reached when the lists differ in length or content or hold repeats. Here the working list
    // really is rearranged, with a search and a shift for each move.
    IdentityList working = oldChildren;
    for (size_t i = 0; i < newChildren.size(); ++i) {
        if (i < working.size() && working[i] == newChildren[i]) continue;
        auto found = std::find(working.begin(), working.end(), newChildren[i]);
        // A child absent from the old list cannot be brought in by a move, so it is passed over.
        if (found == working.end()) continue;
        const auto j = static_cast<size_t>(found - working.begin());
        if (j == i) continue;
        moves.emplace_back(TreePatch::Move{newChildren[i], parent, static_cast<int64_t>(j), parent,
                                           static_cast<int64_t>(i)});
        // Copied first, because the erase invalidates the element's place.
        const ProcessIdentity moved = working[j];
        working.erase(working.begin() + static_cast<std::ptrdiff_t>(j));
        // A new list longer than the old one can push i past the shortened working list; the clamp
        // keeps the insertion point valid.
        const size_t target = std::min(i, working.size());
        working.insert(working.begin() + static_cast<std::ptrdiff_t>(target), moved);
    }
    return moves;
}

TreeDiff TreeDiffEngine::diff(const DisplayTreeSnapshot *previous, const DisplayTreeSnapshot &next,
                              const std::unordered_set<ProcessIdentity> &expandedIdentities,
                              const TreePatchInteractionContext &interaction) {
    // Counts diffs actually planned; an answer reused by diffReusing() does not pass here.
    PollWorkCounters::record(PollWorkCounters::Work::treeDiff);
    TreeDiffBasis basis{.fromRevision = previous ? std::optional(previous->revision) : std::nullopt,
                        .toRevision = next.revision,
                        .quiet = !interaction.isLiveScrolling && !interaction.pointerOverTree,
                        .consultedExpansion = {}};
    // plan() fills consultedExpansion by reference, so the basis may be moved into the diff only
    // after it returns.
    TreeDiff diff = plan(previous, next, expandedIdentities, interaction, basis.consultedExpansion);
    diff.basis = std::move(basis);
    return diff;
}

TreeDiff TreeDiffEngine::diffReusing(TreeDiff planned, const DisplayTreeSnapshot *previous,
                                     const DisplayTreeSnapshot &next, const IdentitySet &expandedIdentities,
                                     const TreePatchInteractionContext &interaction) {
    const auto answersAlike = [&](const TreeDiffBasis &basis) {
        // A null previous matches only a basis that was planned without a previous tree.
        const bool sameFrom = previous ? basis.fromRevision.has_value() && *basis.fromRevision == previous->revision
                                       : !basis.fromRevision.has_value();
        // Trees are matched by revision alone, so a revision must stand for one content and
        // context. Scrolling and the pointer can change the answer, so both then and now must be
        // quiet. A toggled row that was not consulted does not prevent reuse.
        return basis.quiet && !interaction.isLiveScrolling && !interaction.pointerOverTree && sameFrom &&
               basis.toRevision == next.revision &&
               std::all_of(basis.consultedExpansion.begin(), basis.consultedExpansion.end(), [&](const auto &row) {
                   return expandedIdentities.contains(row.first) == row.second;
               });
    };
    // A diff without a basis is planned again, whatever its contents.
    if (planned.basis && answersAlike(*planned.basis)) return planned;
    return diff(previous, next, expandedIdentities, interaction);
}

TreeDiff TreeDiffEngine::plan(const DisplayTreeSnapshot *previous, const DisplayTreeSnapshot &next,
                              const IdentitySet &expandedIdentities, const TreePatchInteractionContext &interaction,
                              std::vector<std::pair<ProcessIdentity, bool>> &consultedExpansion) {
    if (!previous) return fullReload(previous, next, TreePatchFallbackReason::noPreviousSnapshot);
    if (auto reason = contextChangeReason(previous->context, next.context)) return fullReload(previous, next, *reason);
    // Differing freeze states were answered above, so here both trees are frozen.
    if (next.context.isFrozen) return fullReload(previous, next, TreePatchFallbackReason::frozen);
    // Tested before any groups are compared, so scrolling gives a reload answer even when only
    // metrics changed. Unlike the hover hold below, it sets requiresFullReload.
    if (interaction.isLiveScrolling) return fullReload(previous, next, TreePatchFallbackReason::interactionDeferred);

    const std::vector<OptionalParent> changed = changedParents(*previous, next);
    if (changed.empty()) {
        TreePatchCost cost;
        cost.estimatedVisibleRowTouches = static_cast<int64_t>(next.visiblePreorder.size());
        return metricsUpdate(*previous, next, true, cost);
    }

    const IdentitySet reparented = reparentedIdentities(*previous, next);
    // Comparing the visible sets means building two hash sets, so it is done on first need and at
    // most once per plan.
    std::optional<bool> visibleSetsEqual;
    auto sameVisible = [&] {
        if (!visibleSetsEqual) visibleSetsEqual = sameVisibleSet(*previous, next);
        return *visibleSetsEqual;
    };
    // True when rows only changed places; such a plan is exempt from both move limits below.
    auto orderOnlyCandidate = [&] { return reparented.empty() && sameVisible(); };

    std::vector<TreePatchOperation> plan;
    TreePatchCost cost;
    for (const auto &parent : changed) {
        // The root level has no row that could be collapsed, so it is always planned and never
        // recorded.
        if (parent) {
            const bool expanded = expandedIdentities.contains(*parent);
            // Recorded before the skip, because a collapsed answer shapes the diff as much as an
            // expanded one.
            consultedExpansion.emplace_back(*parent, expanded);
            if (!expanded) continue;  // collapsed groups are never patched
        }
        ++cost.affectedSiblingGroupCount;
        const IdentityList &newChildren = childrenOf(next, parent);
        GroupDiffResult group = diffSiblingGroup(parent, childrenOf(*previous, parent), newChildren, reparented);
        // Example: 13 moves in one group become a subtree reload if rows appeared elsewhere, while
        // 12 stay moves. Reloaded groups add nothing to moveCount, so they weigh on the overall
        // limit only as affected groups.
        if (group.insertedRows == 0 && group.removedRows == 0 && group.moves > TreePatchCost::maxMovesPerParent &&
            !orderOnlyCandidate()) {
            plan.emplace_back(TreePatch::ReloadSubtree{parent});
            cost.reloadRowCount += static_cast<int64_t>(newChildren.size());
            continue;
        }
        for (auto &op : group.operations) plan.push_back(std::move(op));
        cost.insertCount += group.insertedRows;
        cost.removeCount += group.removedRows;
        cost.moveCount += group.moves;
    }
    cost.estimatedVisibleRowTouches = cost.insertCount + cost.removeCount + cost.moveCount + cost.reloadRowCount;

    // 41 moves or 26 groups go over the limit, 40 and 25 do not. Inserts and removes have no limit
    // of their own.
    if (cost.exceedsThresholds() && !orderOnlyCandidate()) {
        return fullReload(previous, next, TreePatchFallbackReason::tooManyOperations);
    }
    // Typical when the changed groups all lie under collapsed rows: nothing shown needs a
    // structural change.
    if (plan.empty()) return metricsUpdate(*previous, next, true, cost);

    // A change to the row under the pointer holds the whole structural update back: dropping part of a plan would
    // split a reparented row's removal from its insertion and leave the outline matching neither tree. Only the
    // metrics are refreshed, and the reason says the rest waits; the next diff from the same tree plans it again.
    if (interaction.hoveredIdentity && interaction.pointerOverTree) {
        const auto hoveredParent = parentOf(*interaction.hoveredIdentity, *previous, next);
        // What counts is the group the hovered row belongs to: an insert beside it holds the
        // update, one among its own children does not.
        if (hoveredParent && touchesHoveredGroup(plan, *hoveredParent)) {
            // The summary's counts stay zero although cost keeps the planned numbers.
            TreeDiff held = metricsUpdate(*previous, next, false, cost);
            held.summary.fallbackReason = TreePatchFallbackReason::interactionDeferred;
            return held;
        }
    }
    const bool pure = cost.insertCount == 0 && cost.removeCount == 0 && sameVisible();

    sortOperationsForApplication(plan);
    TreeDiff diff;
    diff.fromVersion = previous->version;
    diff.toVersion = next.version;
    diff.operations = std::move(plan);
    // Added after the sort so that it stands last, when the rows already match the next tree it
    // lists.
    diff.operations.emplace_back(TreePatch::UpdateVisibleMetrics{next.visiblePreorder});
    diff.summary.insertCount = cost.insertCount;
    diff.summary.removeCount = cost.removeCount;
    diff.summary.moveCount = cost.moveCount;
    diff.summary.reloadRowCount = cost.reloadRowCount;
    // Needs at least one real move; a plan made only of subtree reloads does not qualify.
    diff.summary.isOrderOnly = pure && cost.moveCount > 0;
    diff.cost = cost;
    return diff;
}

}  // namespace quillmoor::core
