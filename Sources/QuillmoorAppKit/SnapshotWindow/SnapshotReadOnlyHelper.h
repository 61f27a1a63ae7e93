// The helper as a snapshot window sees it: none installed, none reachable, nothing to do.
#pragma once

#include "Helper/HelperServing.h"

namespace quillmoor::appkit {

class SnapshotReadOnlyHelper final : public core::HelperServing {
public:
    bool isInstalled() const override { return false; }
    bool isReachable() const override { return false; }
};

}  // namespace quillmoor::appkit
