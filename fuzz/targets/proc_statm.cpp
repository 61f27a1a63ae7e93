// /proc/PID/statm and the state letter of a stat line.
#include "FuzzSupport.h"
#include "enumeration/ProcParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quillmoor::native;
    ProcStatm statm;
    (void)parseStatm(quillmoor::fuzz::text(data, size), statm);
    if (size > 0) QLM_FUZZ_CHECK(statusCodeForState(static_cast<char>(data[0])) <= 4);
    return 0;
}
