// The few fields of a /proc/PID/stat or /proc/PID/task/TID/stat line that the detail queries need.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ProcFs.h"

namespace quillmoor::native {

struct ProcStatFields {
    char state = '?';
    uint64_t utimeTicks = 0;
    uint64_t stimeTicks = 0;
    uint64_t starttimeTicks = 0;
};

// Parsed after the last ')', since the name may hold anything; nullopt for a truncated line.
std::optional<ProcStatFields> parseProcStat(std::string_view line) noexcept;

// The second half of a process identity: boot time + starttime, in ms since 1970.
// Returns 0 and sets `out`, or an errno.
int readStartTimeUnixMs(const ProcFs &procFs, int32_t pid, uint64_t &out);

}  // namespace quillmoor::native
