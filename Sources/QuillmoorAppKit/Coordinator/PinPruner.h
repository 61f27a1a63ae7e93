// Drops pins of processes that have ended, without trusting a single odd poll: an empty poll prunes nothing,
// and a pin goes only after two successive polls without its process.
#pragma once

#include "Tree/TreeTypes.h"

namespace quillmoor::appkit {

class PinPruner {
public:
    // The pins to keep after a successful poll whose live rows are `live`.
    core::IdentitySet prune(const core::IdentitySet &pinned, const core::ProcessMap &live);

private:
    core::IdentitySet missingOnce_;  // pinned, absent from the last non-empty poll
};

}  // namespace quillmoor::appkit
