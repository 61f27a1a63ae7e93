// The result of one poll, carried from its source to the process store.
#pragma once

#include <cstdint>
#include <vector>

#include <optional>

#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessMutation.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {

struct ProcessSnapshot {
    uint64_t version = 0;  // the engine's poll counter
    std::vector<ProcessSummary> processes;
    std::vector<ProcessMutation> mutations;
    // The network sampler's state behind the rows' network figures; absent when the source does not
    // say (the rows' figures are then taken as measured).
    std::optional<NetworkThroughputStatus> networkStatus;
};

}  // namespace quillmoor::core
