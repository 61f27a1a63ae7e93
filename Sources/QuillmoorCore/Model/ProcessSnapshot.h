// The result of one poll, carried from its source to the process store.
#pragma once

#include <cstdint>
#include <vector>

#include "Model/ProcessMutation.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {

struct ProcessSnapshot {
    uint64_t version = 0;  // the engine's poll counter
    std::vector<ProcessSummary> processes;
    std::vector<ProcessMutation> mutations;
};

}  // namespace quillmoor::core
