// The helper as the application sees it while no helper client is built in: never installed, never
// answering. Every path that would ask the helper then takes its unprivileged branch.
#pragma once

#include "Helper/HelperServing.h"

namespace quillmoor::appkit {

class AbsentHelper final : public core::HelperServing {
public:
    bool isInstalled() const override { return false; }
    bool isReachable() const override { return false; }
};

}  // namespace quillmoor::appkit
