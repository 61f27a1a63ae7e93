// Whether per-process GPU time can be read here: answered by one scan, the first time anyone asks,
// and never again. A readable scan that finds no DRM client still counts as available.
#pragma once

#include <mutex>

#include "gpu/GpuTimeSource.h"

namespace quillmoor::native {

class GpuAvailabilityProbe {
public:
    explicit GpuAvailabilityProbe(GpuTimeSource &source) : source_(source) {}

    // Thread-safe; callers arriving during the first scan wait for its answer.
    bool available();

private:
    GpuTimeSource &source_;
    std::once_flag once_;
    bool available_ = false;
};

// The program-wide answer for the live /proc.
bool gpuMetricsAvailable();

}  // namespace quillmoor::native
