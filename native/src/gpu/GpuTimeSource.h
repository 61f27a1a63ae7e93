// What the engine's GPU step needs: accumulated GPU time per pid.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace quillmoor::native {

using GpuNanosByPid = std::unordered_map<int32_t, uint64_t>;

class GpuTimeSource {
public:
    virtual ~GpuTimeSource() = default;
    // Absent when the devices cannot be searched; an empty map is a readable, empty result.
    virtual std::optional<GpuNanosByPid> scanGpuNanosByPid() = 0;
};

}  // namespace quillmoor::native
