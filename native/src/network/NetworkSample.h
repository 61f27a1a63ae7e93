// One completed block of the network tool's output: cumulative byte counters per pid.
#pragma once

#include <cstdint>
#include <vector>

namespace quillmoor::native {

struct NetworkSampleRow {
    uint64_t received_bytes = 0;
    uint64_t sent_bytes = 0;
    int32_t pid = 0;
    bool operator==(const NetworkSampleRow &) const = default;
};

struct NetworkSample {
    std::vector<NetworkSampleRow> rows;  // sorted by pid, one row per pid
    uint64_t timestamp_ms = 0;           // wall clock when the block's first row was read
    bool operator==(const NetworkSample &) const = default;
};

}  // namespace quillmoor::native
