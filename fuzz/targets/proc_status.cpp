// /proc/PID/status: the effective uid of its "Uid:" line.
#include "FuzzSupport.h"
#include "enumeration/ProcParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    (void)quillmoor::native::parseStatusEffectiveUid(quillmoor::fuzz::text(data, size));
    return 0;
}
