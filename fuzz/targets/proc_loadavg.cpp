// /proc/loadavg: the last pid the kernel handed out.
#include "FuzzSupport.h"
#include "enumeration/PidListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto pid = quillmoor::native::PidListing::parseLastPid(quillmoor::fuzz::text(data, size));
    if (pid) QLM_FUZZ_CHECK(*pid >= 0);  // any pid from 0 up is taken as read
    return 0;
}
