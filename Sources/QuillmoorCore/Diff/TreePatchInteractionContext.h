// The outline's pointer and scrolling state, which can hold structural changes back.
#pragma once

#include <optional>

#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

struct TreePatchInteractionContext {
    bool isLiveScrolling = false;
    bool pointerOverTree = false;
    std::optional<ProcessIdentity> hoveredIdentity;

    bool operator==(const TreePatchInteractionContext &) const = default;
};

}  // namespace quillmoor::core
