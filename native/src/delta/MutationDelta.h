// The ordered list of mutations that turns one snapshot's records into the next one's.
#pragma once

#include <vector>

#include "delta/TreeMutation.h"

namespace quillmoor::native {

// What the delta compares of a record: all an engine keeps of the previous poll for it.
struct DeltaFigures {
    ProcessIdentityKey identity;
    int32_t ppid = 0;
    uint32_t status = 0;
    double cpu_percent = 0.0;
    double gpu_percent = 0.0;
    double rx_bytes_per_sec = 0.0;
    double tx_bytes_per_sec = 0.0;
    uint64_t rss_bytes = 0;
};

// The figures of `records` in identity order (an identity listed twice counts once, the later record).
std::vector<DeltaFigures> deltaFiguresOf(const std::vector<ProcessRecord> &records);

// `previous` is null for an engine's first delta: every current record is then spawned, in order.
// Order: terminated (pid descending), reparented, spawned, statusChanged, each ascending by
// (pid, start time), then metricUpdated in the same order.
std::vector<TreeMutation> computeMutationsSince(const std::vector<DeltaFigures> *previous,
                                                const std::vector<ProcessRecord> &current);

}  // namespace quillmoor::native
