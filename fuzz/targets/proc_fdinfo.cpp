// /proc/PID/fdinfo/FD of a DRM client: driver, device, client id and engine busy times.
#include "FuzzSupport.h"
#include "gpu/DrmFdinfoScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto usage = quillmoor::native::DrmClientUsage::parse(quillmoor::fuzz::text(data, size));
    QLM_FUZZ_CHECK(usage.pdev.size() <= size && usage.clientId.size() <= size);
    return 0;
}
