// The operations that turn one display tree into the next, between two poll versions.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Diff/TreeDiffSummary.h"
#include "Diff/TreePatchCost.h"
#include "Diff/TreePatchOperation.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

// What a diff planned by the engine depended on besides its two trees' contents: the trees' revisions, whether
// the pointer or live scrolling were in play, and for each changed group below a row whether that row counted as
// expanded. The same two trees under an expansion that answers alike for those rows give the same diff.
struct TreeDiffBasis {
    std::optional<uint64_t> fromRevision;  // none: there was no previous tree
    uint64_t toRevision = 0;
    bool quiet = true;  // neither the pointer over the tree nor live scrolling
    std::vector<std::pair<ProcessIdentity, bool>> consultedExpansion;

    bool operator==(const TreeDiffBasis &) const = default;
};

struct TreeDiff {
    uint64_t fromVersion = 0;  // 0 when there was no previous tree
    uint64_t toVersion = 0;
    std::vector<TreePatchOperation> operations;
    TreeDiffSummary summary;
    TreePatchCost cost;
    // Set by the engine; none for a diff put together elsewhere.
    std::optional<TreeDiffBasis> basis;

    bool requiresFullReload() const { return summary.requiresFullReload; }
    // Two diffs are equal when they do the same: what they were planned on is not compared.
    bool operator==(const TreeDiff &other) const {
        return fromVersion == other.fromVersion && toVersion == other.toVersion && operations == other.operations &&
               summary == other.summary && cost == other.cost;
    }
};

}  // namespace quillmoor::core
