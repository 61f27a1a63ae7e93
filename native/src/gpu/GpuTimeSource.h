// What the engine's GPU step needs: accumulated GPU time per pid.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

using GpuNanosByPid = std::unordered_map<int32_t, uint64_t>;

class GpuTimeSource {
public:
    virtual ~GpuTimeSource() = default;
    // Whether this machine has anything to measure and a way to read it.
    virtual bool available() = 0;
    // The GPU time of the processes in `records` (the poll's, in ascending pid order). Absent when the
    // devices cannot be searched; an empty map is a readable, empty result.
    virtual std::optional<GpuNanosByPid> scanGpuNanosByPid(const std::vector<ProcessRecord> &records) = 0;
};

}  // namespace quillmoor::native
