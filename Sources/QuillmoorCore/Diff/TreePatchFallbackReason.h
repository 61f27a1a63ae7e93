// Why a tree diff answers with a full reload instead of an in-place patch.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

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

QString rawValue(TreePatchFallbackReason reason);
std::optional<TreePatchFallbackReason> treePatchFallbackReasonFromRaw(QStringView raw);

}  // namespace quillmoor::core
