#include "gpu/GpuAvailabilityProbe.h"

#include "gpu/DrmFdinfoScanner.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

bool GpuAvailabilityProbe::available() {
    std::call_once(once_, [this] { available_ = source_.available(); });
    return available_;
}

bool gpuMetricsAvailable() {
    // Never destroyed: any thread may ask, one of a caller's while the program exits too.
    static DrmFdinfoScanner *const scanner = new DrmFdinfoScanner(ProcFs("/proc"));
    static GpuAvailabilityProbe *const probe = new GpuAvailabilityProbe(*scanner);
    return probe->available();
}

}  // namespace quillmoor::native
