// Whether per-process GPU time can be read here: asked of the source the first time anyone asks, and
// never again. A machine without a DRM device has none to measure.
#pragma once

#include <mutex>

#include "gpu/GpuTimeSource.h"

namespace quillmoor::native {

class GpuAvailabilityProbe {
public:
    explicit GpuAvailabilityProbe(GpuTimeSource &source) : source_(source) {}

    // Thread-safe; callers arriving during the first question wait for its answer.
    bool available();

private:
    GpuTimeSource &source_;
    std::once_flag once_;
    bool available_ = false;
};

// The program-wide answer for the live /proc.
bool gpuMetricsAvailable();

}  // namespace quillmoor::native
