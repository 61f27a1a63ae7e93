/*
 * Applies a tree diff to the outline's model as row operations, or declines with a reason. apply()
 * turns away full reloads and live scrolling, then has patchIsConsistentWithLoadedRows() play the
 * operations through on copies of the child lists, and only then lets applyOne() change the model.
 * Both passes take their sequence from applicationOrder(), because each index is meaningful only
 * after the operations before it. Scroll position and focus are read before the first change and
 * put back after the last.
 */
#include "Outline/OutlinePatchApplier.h"

#include <QScrollBar>

#include <algorithm>

#include "Instrumentation/PollPipelineCounters.h"

namespace quillmoor::appkit {

using core::IdentityList;
using core::OptionalParent;
using core::PollPipelineCounters;
using core::ProcessIdentity;
using core::TreePatchFallbackReason;
namespace TreePatch = core::TreePatch;

namespace {

// Ranks removals, moves and inserts ahead of reloads, with the metrics refresh last, so that it is
// requested once the rows are in place. Row, subtree and full reloads share rank 3.
int applicationClass(const core::TreePatchOperation &operation) {
    if (std::holds_alternative<TreePatch::Remove>(operation)) return 0;
    if (std::holds_alternative<TreePatch::Move>(operation)) return 1;
    if (std::holds_alternative<TreePatch::Insert>(operation)) return 2;
    if (std::holds_alternative<TreePatch::UpdateVisibleMetrics>(operation)) return 4;
    return 3;
}

// Consecutive runs of ascending indexes, as (first, count).
std::vector<std::pair<int, int>> runsOf(const std::vector<int64_t> &indexes) {
    // Indexes 2, 3, 4, 7 give (2, 3) and (7, 1), so neighbouring rows reach the model in one call.
    std::vector<std::pair<int, int>> runs;
    for (int64_t index : indexes) {
        const int i = static_cast<int>(index);
        if (!runs.empty() && runs.back().first + runs.back().second == i) {
            ++runs.back().second;
        } else {
            runs.emplace_back(i, 1);
        }
    }
    return runs;
}

const IdentityList &treeChildren(const core::DisplayTreeSnapshot *tree, const OptionalParent &parent) {
    // A missing tree reads as one without rows; the static list gives the returned reference
    // something lasting to refer to.
    static const IdentityList none;
    return tree ? tree->children(parent) : none;
}

}  // namespace

OutlinePatchApplier::OutlinePatchApplier(ProcessTreeModel *model, QTreeView *view, QObject *parent)
    : QObject(parent), model_(model), view_(view) {}

std::vector<const core::TreePatchOperation *> OutlinePatchApplier::applicationOrder(
    const std::vector<core::TreePatchOperation> &operations) {
    std::vector<const core::TreePatchOperation *> order;
    order.reserve(operations.size());
    // These pointers refer to the caller's vector, which must outlive the order and stay unchanged
    // while it is used.
    for (const auto &operation : operations) order.push_back(&operation);
    // Stability matters: moves keep the order of the diff, and each move's indexes count in the
    // lists left by the moves before it.
    std::stable_sort(order.begin(), order.end(), [](const auto *a, const auto *b) {
        return applicationClass(*a) < applicationClass(*b);
    });
    return order;
}

// A dry run that leaves the model alone. It passes when the loaded rows under each parent that
// gains or loses rows match the old tree, and the operations lead from there to the new tree's
// lists.
bool OutlinePatchApplier::patchIsConsistentWithLoadedRows(const std::vector<core::TreePatchOperation> &operations,
                                                          const core::DisplayTreeSnapshot *from,
                                                          const core::DisplayTreeSnapshot &to,
                                                          const ProcessTreeModel &model) {
    std::unordered_map<OptionalParent, IdentityList> simulated;
    // Takes a parent's list into the simulation once, after comparing it with the model. It
    // refuses a parent whose item is missing, detached or without loaded children.
    auto touch = [&](const OptionalParent &parent) -> bool {
        if (simulated.contains(parent)) return true;
        const OutlineProcessItem *item = nullptr;
        if (parent) {
            item = model.cachedItem(*parent);
            if (!item || !item->attached || !item->childrenLoaded) return false;
        }
        const auto &loaded = model.childrenOf(item);
        const IdentityList &expected = treeChildren(from, parent);
        // Equal lengths must come first, since the loop below indexes both lists with one counter.
        if (loaded.size() != expected.size()) return false;
        for (size_t i = 0; i < loaded.size(); ++i) {
            if (!(loaded[i]->identity == expected[i])) return false;
        }
        simulated.emplace(parent, expected);
        return true;
    };
    // All parents are taken in before anything is simulated, so each list starts from its state
    // before the patch, and the lookups below find an existing entry.
    for (const auto &operation : operations) {
        if (const auto *insert = std::get_if<TreePatch::Insert>(&operation)) {
            if (!touch(insert->parent)) return false;
        } else if (const auto *remove = std::get_if<TreePatch::Remove>(&operation)) {
            if (!touch(remove->parent)) return false;
        } else if (const auto *move = std::get_if<TreePatch::Move>(&operation)) {
            if (!touch(move->fromParent) || !touch(move->toParent)) return false;
        }
    }
    // With no insert, remove or move there are no positions to check.
    if (simulated.empty()) return true;

    for (const auto *operation : applicationOrder(operations)) {
        if (const auto *insert = std::get_if<TreePatch::Insert>(operation)) {
            IdentityList &children = simulated[insert->parent];
            // Indexes are final positions, smallest first, paired in order with the identities.
            if (insert->indexes.size() != insert->identities.size()) return false;
            if (!std::is_sorted(insert->indexes.begin(), insert->indexes.end())) return false;
            for (size_t k = 0; k < insert->indexes.size(); ++k) {
                const int64_t index = insert->indexes[k];
                // An index equal to the size appends. Inserting X and Y at 0 and 2 into A, B gives
                // X, A, B and then X, A, Y, B.
                if (index < 0 || static_cast<size_t>(index) > children.size()) return false;
                children.insert(children.begin() + index, insert->identities[k]);
            }
        } else if (const auto *remove = std::get_if<TreePatch::Remove>(operation)) {
            // front() and back() below need at least one index.
            if (remove->indexes.empty()) continue;
            IdentityList &children = simulated[remove->parent];
            const std::vector<int64_t> &indexes = remove->indexes;
            if (!std::is_sorted(indexes.begin(), indexes.end())) return false;
            // As the indexes are sorted, checking the first and last bounds them all.
            if (indexes.front() < 0 || static_cast<size_t>(indexes.back()) >= children.size()) return false;
            // Erased from the back, so the smaller indexes still name the same rows: taking 1 and
            // 3 from A, B, C, D drops D, then B.
            for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) children.erase(children.begin() + *it);
        } else if (const auto *move = std::get_if<TreePatch::Move>(operation)) {
            IdentityList &source = simulated[move->fromParent];
            if (move->fromIndex < 0 || static_cast<size_t>(move->fromIndex) >= source.size() ||
                !(source[static_cast<size_t>(move->fromIndex)] == move->identity)) {
                return false;
            }
            // The row leaves before the target index is checked, so within one parent toIndex
            // counts without it: moving A from 0 to 2 in A, B, C gives B, C, A.
            source.erase(source.begin() + move->fromIndex);
            IdentityList &target = simulated[move->toParent];
            if (move->toIndex < 0 || static_cast<size_t>(move->toIndex) > target.size()) return false;
            target.insert(target.begin() + move->toIndex, move->identity);
        } else if (const auto *reload = std::get_if<TreePatch::ReloadSubtree>(operation)) {
            // A reload takes its rows from the new tree, so the simulated lists it covers are
            // replaced outright; one without a parent covers them all.
            for (auto &[parent, children] : simulated) {
                if (!reload->parent) {
                    children = to.children(parent);
                    continue;
                }
                // The root list lies below no row, so reloading one row's subtree leaves it as
                // simulated.
                if (!parent) continue;
                // Replaced when the touched parent is the reloaded one or lies below it in the new tree.
                std::optional<ProcessIdentity> walk = parent;
                // Climbs the new tree from the touched parent until it meets the reloaded one or
                // runs out of parents; an empty walk means the list lies outside the reload.
                while (walk && !(*walk == *reload->parent)) {
                    const auto up = to.parentByIdentity.find(*walk);
                    walk = up == to.parentByIdentity.end() ? std::nullopt : up->second;
                }
                if (walk) children = to.children(parent);
            }
        }
    }
    // Order counts as well as membership, so a row at the wrong position fails the patch too.
    for (const auto &[parent, children] : simulated) {
        if (children != to.children(parent)) return false;
    }
    return true;
}

// Carries out one operation and returns false when a needed item is missing or the model refuses.
// Nothing is rolled back then, so rows changed earlier stay changed.
bool OutlinePatchApplier::applyOne(const core::TreePatchOperation &operation, bool &structureChanged,
                                   bool &metricsRefreshed) {
    ProcessTreeModel &model = *model_;
    // The return value tells success apart from a null item, because null with true stands for the
    // root list.
    auto parentItem = [&](const OptionalParent &parent, OutlineProcessItem *&item) {
        item = nullptr;
        if (!parent) return true;
        item = model.cachedItem(*parent);
        return item && item->attached && item->childrenLoaded;
    };
    if (std::holds_alternative<TreePatch::UpdateVisibleMetrics>(operation)) {
        emit visibleMetricsRefreshRequested();
        metricsRefreshed = true;
        return true;
    }
    if (const auto *op = std::get_if<TreePatch::ReloadRows>(&operation)) {
        for (const auto &identity : op->identities) {
            // A row without a cached item is skipped and does not fail the patch.
            if (const OutlineProcessItem *item = model.cachedItem(identity)) model.reloadRow(*item);
        }
        structureChanged = true;
        return true;
    }
    if (const auto *op = std::get_if<TreePatch::Insert>(&operation)) {
        OutlineProcessItem *parent = nullptr;
        if (!parentItem(op->parent, parent)) return false;
        size_t next = 0;
        // Ascending order suits final positions: for 1, 2, 5 two rows go in at 1, and 5 is then
        // right for the third. The counter next runs on across runs to keep identities paired with
        // indexes.
        for (const auto &[first, count] : runsOf(op->indexes)) {
            std::vector<OutlineProcessItem *> items;
            for (int k = 0; k < count; ++k, ++next) {
                OutlineProcessItem *item = next < op->identities.size() ? model.cachedItem(op->identities[next]) : nullptr;
                if (!item) return false;
                items.push_back(item);
            }
            if (!model.insertRun(parent, first, items)) return false;
        }
        PollPipelineCounters::recordTreePatchInsert(static_cast<int64_t>(op->indexes.size()));
        structureChanged = true;
        return true;
    }
    if (const auto *op = std::get_if<TreePatch::Remove>(&operation)) {
        OutlineProcessItem *parent = nullptr;
        if (!parentItem(op->parent, parent)) return false;
        const auto runs = runsOf(op->indexes);
        // Last run first, so removing it does not shift the rows of the runs still to come.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (!model.removeRun(parent, run->first, run->second)) return false;
        }
        PollPipelineCounters::recordTreePatchRemove(static_cast<int64_t>(op->indexes.size()));
        structureChanged = true;
        return true;
    }
    if (const auto *op = std::get_if<TreePatch::Move>(&operation)) {
        OutlineProcessItem *fromParent = nullptr;
        OutlineProcessItem *toParent = nullptr;
        if (!parentItem(op->fromParent, fromParent) || !parentItem(op->toParent, toParent)) return false;
        OutlineProcessItem *item = model.cachedItem(op->identity);
        if (!item) return false;
        const int from = static_cast<int>(op->fromIndex);
        const int to = static_cast<int>(op->toIndex);
        // A change of parent is made as a removal and an insertion of the same item; if the
        // removal fails, the insertion is not tried.
        if (fromParent == toParent) {
            if (!model.moveRow(fromParent, from, to)) return false;
        } else if (!model.removeRun(fromParent, from, 1) || !model.insertRun(toParent, to, {item})) {
            return false;
        }
        PollPipelineCounters::recordTreePatchMove();
        structureChanged = true;
        return true;
    }
    if (const auto *op = std::get_if<TreePatch::ReloadSubtree>(&operation)) {
        OutlineProcessItem *parent = op->parent ? model.cachedItem(*op->parent) : nullptr;
        model.reloadChildren(parent);
        structureChanged = true;
        return true;
    }
    // A full reload would end up here, but apply() returns before passing one on.
    return true;
}

OutlinePatchResult OutlinePatchApplier::apply(const core::TreeDiff &diff, const core::DisplayTreeSnapshot *from,
                                              const core::DisplayTreeSnapshot &to,
                                              const core::TreePatchInteractionContext &interaction,
                                              bool preserveScroll) {
    if (!model_) return {false, TreePatchFallbackReason::appKitStateMismatch};
    if (diff.summary.requiresFullReload) {
        // The counter needs some reason and gets tooManyOperations when the diff names none; the
        // result passes the diff's own reason on, even if empty.
        PollPipelineCounters::recordTreePatchFallback(
            diff.summary.fallbackReason.value_or(TreePatchFallbackReason::tooManyOperations));
        return {false, diff.summary.fallbackReason};
    }
    // Scrolling only defers the patch, so no fallback is counted.
    if (interaction.isLiveScrolling) return {false, TreePatchFallbackReason::interactionDeferred};
    if (!patchIsConsistentWithLoadedRows(diff.operations, from, to, *model_)) {
        PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason::appKitStateMismatch);
        return {false, TreePatchFallbackReason::appKitStateMismatch};
    }

    std::optional<QPoint> origin;
    if (preserveScroll && view_) {
        origin = QPoint(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
    }
    const bool wasFocused = view_ && view_->hasFocus();

    bool structureChanged = false;
    bool metricsRefreshed = false;
    for (const auto *operation : applicationOrder(diff.operations)) {
        // Ranked with the other reloads, so any removals, moves and inserts in the diff have been
        // applied by now.
        if (const auto *full = std::get_if<TreePatch::FullReload>(operation)) {
            PollPipelineCounters::recordTreePatchFallback(full->reason);
            return {false, full->reason};
        }
        if (!applyOne(*operation, structureChanged, metricsRefreshed)) {
            PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason::appKitStateMismatch);
            return {false, TreePatchFallbackReason::appKitStateMismatch};
        }
    }

    if (origin && view_) {
        view_->horizontalScrollBar()->setValue(origin->x());
        view_->verticalScrollBar()->setValue(origin->y());
    }
    // Only a view that had the focus gets it back, so a patch does not take it from another
    // widget.
    if (wasFocused && view_ && view_->window()) view_->setFocus(Qt::OtherFocusReason);
    if (structureChanged) {
        PollPipelineCounters::recordTreePatch();
        return {true, std::nullopt};
    }
    // A metrics refresh alone succeeds without counting as a tree patch; a diff with no operations
    // gives false and no reason.
    return {metricsRefreshed, std::nullopt};
}

}  // namespace quillmoor::appkit
