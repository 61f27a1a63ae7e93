// Why a tree diff answers with a full reload instead of an in-place patch.
#pragma once

#include <optional>
#include <string_view>

namespace quillmoor::core {

// The raw value of each case is its name; the poll counters keep it as text.
enum class TreePatchFallbackReason {
    noPreviousSnapshot,
    searchChanged,
    subtreeFocusChanged,
    browsingModeChanged,
    freezeTransition,
    expansionUnknown,
    tooManyOperations,
    conflictingMoves,
    appKitStateMismatch,
    frozen,
    interactionDeferred,
};

const char *rawValue(TreePatchFallbackReason reason);
std::optional<TreePatchFallbackReason> treePatchFallbackReasonFromRaw(std::string_view raw);

}  // namespace quillmoor::core
