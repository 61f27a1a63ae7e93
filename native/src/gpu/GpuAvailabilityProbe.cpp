#include "gpu/GpuAvailabilityProbe.h"

#include "gpu/DrmFdinfoScanner.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

bool GpuAvailabilityProbe::available() {
    std::call_once(once_, [this] { available_ = source_.available(); });
    return available_;
}

bool gpuMetricsAvailable() {
    static DrmFdinfoScanner scanner(ProcFs("/proc"));
    static GpuAvailabilityProbe probe(scanner);
    return probe.available();
}

}  // namespace quillmoor::native
