// Turns two consecutive display trees into the operations that patch an expandable outline in place,
// or into one full reload with its reason. Pure: no state, no input or output, never fails.
#pragma once

#include <unordered_set>
#include <vector>

#include "Diff/TreeDiff.h"
#include "Diff/TreePatchInteractionContext.h"
#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class TreeDiffEngine {
public:
    TreeDiffEngine() = delete;

    // `previous` may be null (nothing shown yet). `expandedIdentities` are the rows whose children are shown.
    static TreeDiff diff(const DisplayTreeSnapshot *previous, const DisplayTreeSnapshot &next,
                         const IdentitySet &expandedIdentities,
                         const TreePatchInteractionContext &interaction);

    // The same answer as diff(): `planned` itself when it was planned on these two trees, with neither the pointer
    // nor scrolling in play then or now, under an expansion that answers alike for every row it consulted; else a
    // diff planned afresh. A poll whose diff the store already planned on the outline's rows is not diffed twice.
    static TreeDiff diffReusing(TreeDiff planned, const DisplayTreeSnapshot *previous, const DisplayTreeSnapshot &next,
                                const IdentitySet &expandedIdentities, const TreePatchInteractionContext &interaction);

private:
    // diff() without its bookkeeping: records, for each changed group below a row, whether that row is expanded.
    static TreeDiff plan(const DisplayTreeSnapshot *previous, const DisplayTreeSnapshot &next,
                         const IdentitySet &expandedIdentities, const TreePatchInteractionContext &interaction,
                         std::vector<std::pair<ProcessIdentity, bool>> &consultedExpansion);

public:
    // Greedy left-to-right moves that reorder `oldChildren` into `newChildren` (both the kept rows of one group).
    static std::vector<TreePatchOperation> planSameParentMoves(const OptionalParent &parent,
                                                               const std::vector<ProcessIdentity> &oldChildren,
                                                               const std::vector<ProcessIdentity> &newChildren);
};

}  // namespace quillmoor::core
