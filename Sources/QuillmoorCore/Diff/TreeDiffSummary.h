// What a tree diff amounts to, for the outline's choice between a metrics refresh, a patch and a reload.
#pragma once

#include <cstdint>
#include <optional>

#include "Diff/TreePatchFallbackReason.h"

namespace quillmoor::core {

struct TreeDiffSummary {
    int64_t insertCount = 0;
    int64_t removeCount = 0;
    int64_t moveCount = 0;
    int64_t reloadRowCount = 0;
    bool isMetricOnly = false;
    bool isOrderOnly = false;
    bool requiresFullReload = false;
    // With requiresFullReload: why. Without it, interactionDeferred says the structural part is held back for
    // the pointer and only the metrics are to be refreshed.
    std::optional<TreePatchFallbackReason> fallbackReason;

    bool operator==(const TreeDiffSummary &) const = default;
};

}  // namespace quillmoor::core
