// The size of a planned patch, and the limits beyond which a full reload is cheaper for the outline.
#pragma once

#include <cstdint>

namespace quillmoor::core {

struct TreePatchCost {
    static constexpr int64_t maxMoveCount = 40;
    static constexpr int64_t maxAffectedSiblingGroups = 25;
    static constexpr int64_t maxMovesPerParent = 12;

    int64_t insertCount = 0;
    int64_t removeCount = 0;
    int64_t moveCount = 0;
    int64_t reloadRowCount = 0;
    int64_t affectedSiblingGroupCount = 0;
    int64_t estimatedVisibleRowTouches = 0;

    bool exceedsThresholds() const {
        return moveCount > maxMoveCount || affectedSiblingGroupCount > maxAffectedSiblingGroups;
    }
    bool operator==(const TreePatchCost &) const = default;
};

}  // namespace quillmoor::core
