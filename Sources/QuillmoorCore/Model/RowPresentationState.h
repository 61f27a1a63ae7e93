// How a row is presented: live, or one of the marks of a frozen or compared tree.
#pragma once

namespace quillmoor::core {

enum class RowPresentationState {
    live,
    pendingSpawned,  // appeared while frozen, not yet merged
    staleDead,       // ended while frozen, still shown
    snapshotEnded,   // in the browsed snapshot but no longer live
};

}  // namespace quillmoor::core
