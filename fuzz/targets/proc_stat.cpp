// /proc/PID/stat lines and the "btime" of /proc/stat.
#include "FuzzSupport.h"
#include "platform/ProcStat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quillmoor::native;
    const std::string_view line = quillmoor::fuzz::text(data, size);
    ProcStat stat;
    if (parseProcStat(line, stat)) {
        // The command name is a view into the line, between its brackets.
        QLM_FUZZ_CHECK(stat.comm.data() >= line.data() && stat.comm.data() + stat.comm.size() <= line.data() + line.size());
    }
    (void)parseBootTime(line);
    return 0;
}
