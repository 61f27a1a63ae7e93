#include "Diff/TreePatchFallbackReason.h"

#include <array>
#include <utility>

namespace quillmoor::core {
namespace {

constexpr std::array<std::pair<TreePatchFallbackReason, const char16_t *>, 11> kNames{{
    {TreePatchFallbackReason::noPreviousSnapshot, u"noPreviousSnapshot"},
    {TreePatchFallbackReason::searchChanged, u"searchChanged"},
    {TreePatchFallbackReason::subtreeFocusChanged, u"subtreeFocusChanged"},
    {TreePatchFallbackReason::browsingModeChanged, u"browsingModeChanged"},
    {TreePatchFallbackReason::freezeTransition, u"freezeTransition"},
    {TreePatchFallbackReason::expansionUnknown, u"expansionUnknown"},
    {TreePatchFallbackReason::tooManyOperations, u"tooManyOperations"},
    {TreePatchFallbackReason::conflictingMoves, u"conflictingMoves"},
    {TreePatchFallbackReason::appKitStateMismatch, u"appKitStateMismatch"},
    {TreePatchFallbackReason::frozen, u"frozen"},
    {TreePatchFallbackReason::interactionDeferred, u"interactionDeferred"},
}};

}  // namespace

QString rawValue(TreePatchFallbackReason reason) {
    for (const auto &[value, name] : kNames) {
        if (value == reason) return QString::fromUtf16(name);
    }
    return {};
}

std::optional<TreePatchFallbackReason> treePatchFallbackReasonFromRaw(QStringView raw) {
    for (const auto &[value, name] : kNames) {
        if (raw == QStringView(name)) return value;
    }
    return std::nullopt;
}

}  // namespace quillmoor::core
