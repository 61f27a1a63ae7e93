// The operations that turn one display tree into the next, between two poll versions.
#pragma once

#include <cstdint>
#include <vector>

#include "Diff/TreeDiffSummary.h"
#include "Diff/TreePatchCost.h"
#include "Diff/TreePatchOperation.h"

namespace quillmoor::core {

struct TreeDiff {
    uint64_t fromVersion = 0;  // 0 when there was no previous tree
    uint64_t toVersion = 0;
    std::vector<TreePatchOperation> operations;
    TreeDiffSummary summary;
    TreePatchCost cost;

    bool requiresFullReload() const { return summary.requiresFullReload; }
    bool operator==(const TreeDiff &) const = default;
};

}  // namespace quillmoor::core
