// One change between two engine snapshots, and the batch of changes a poll reports.
#pragma once

#include <cstdint>
#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

enum class MutationKind : uint32_t { spawned = 1, terminated = 2, metricUpdated = 3, reparented = 4, statusChanged = 5 };

struct TreeMutation {
    double cpu_percent = 0.0;
    double gpu_percent = 0.0;
    uint64_t rss_bytes = 0;
    int32_t pid = 0;
    int32_t parent_pid = 0;
    uint32_t status = 0;
    MutationKind kind = MutationKind::spawned;
    bool operator==(const TreeMutation &) const = default;
};

// The mutations of one poll; its records are the snapshot's, which the batch does not copy.
struct MutationBatch {
    std::vector<TreeMutation> mutations;
    uint64_t version = 0;
};

}  // namespace quillmoor::native
