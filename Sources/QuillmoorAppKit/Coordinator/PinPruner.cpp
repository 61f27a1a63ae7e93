// The two-poll rule for pins.
#include "Coordinator/PinPruner.h"

namespace quillmoor::appkit {

// Splits the pins by presence in the live rows and carries the absent ones over to the next call
// in missingOnce_.
core::IdentitySet PinPruner::prune(const core::IdentitySet &pinned, const core::ProcessMap &live) {
    if (live.empty()) return pinned;
    core::IdentitySet kept;
    core::IdentitySet missing;
    for (const core::ProcessIdentity &identity : pinned) {
        if (live.contains(identity)) {
            kept.insert(identity);
        } else if (!missingOnce_.contains(identity)) {
            kept.insert(identity);
            missing.insert(identity);
        }
    }
    // Replaced, not added to, so a process seen again starts afresh: absent, present, absent keeps
    // its pin, while absent twice running loses it.
    missingOnce_ = std::move(missing);
    return kept;
}

}  // namespace quillmoor::appkit
