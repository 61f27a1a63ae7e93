// What one engine poll produces: the numbered snapshot, its optional mutation batch and phase timings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "delta/TreeMutation.h"
#include "model/ProcessRecord.h"

namespace quillmoor::native {

struct ProcessSnapshot {
    std::string schema;
    std::string platform;
    std::vector<ProcessRecord> processes;  // enumeration order
    uint64_t version = 0;
    uint64_t captured_at_unix_ms = 0;
};

struct PollResult {
    ProcessSnapshot snapshot;
    std::optional<MutationBatch> batch;
};

struct PollTiming {
    uint64_t enumerate_us = 0;
    uint64_t cpu_enrich_us = 0;
    uint64_t tree_us = 0;
    uint64_t delta_us = 0;
    bool operator==(const PollTiming &) const = default;
};

}  // namespace quillmoor::native
