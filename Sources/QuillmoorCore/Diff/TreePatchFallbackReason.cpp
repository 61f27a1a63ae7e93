// Text forms of the fallback reasons, as the poll counters and diagnostics show them.
#include "Diff/TreePatchFallbackReason.h"

#include <array>
#include <utility>

namespace quillmoor::core {
namespace {

// Turns fallback reasons into text and back through one table that both directions scan from the
// front, so a listed case survives the round trip. A new case needs its enumerator, a row here and
// a larger array size together.
constexpr std::array<std::pair<TreePatchFallbackReason, const char *>, 11> kNames{{
    {TreePatchFallbackReason::noPreviousSnapshot, "noPreviousSnapshot"},
    {TreePatchFallbackReason::searchChanged, "searchChanged"},
    {TreePatchFallbackReason::subtreeFocusChanged, "subtreeFocusChanged"},
    {TreePatchFallbackReason::browsingModeChanged, "browsingModeChanged"},
    {TreePatchFallbackReason::freezeTransition, "freezeTransition"},
    {TreePatchFallbackReason::expansionUnknown, "expansionUnknown"},
    {TreePatchFallbackReason::tooManyOperations, "tooManyOperations"},
    {TreePatchFallbackReason::conflictingMoves, "conflictingMoves"},
    {TreePatchFallbackReason::appKitStateMismatch, "appKitStateMismatch"},
    {TreePatchFallbackReason::frozen, "frozen"},
    {TreePatchFallbackReason::interactionDeferred, "interactionDeferred"},
}};

}  // namespace

const char *rawValue(TreePatchFallbackReason reason) {
    for (const auto &[value, name] : kNames) {
        if (value == reason) return name;
    }
    // Reached only by a value with no row in the table, so callers get empty text rather than
    // null.
    return "";
}

// The match is exact, case included: "Frozen" gives none, as does any unknown name.
std::optional<TreePatchFallbackReason> treePatchFallbackReasonFromRaw(std::string_view raw) {
    for (const auto &[value, name] : kNames) {
        if (raw == name) return value;
    }
    return std::nullopt;
}

}  // namespace quillmoor::core
