// /proc/PID/stat (and /proc/PID/task/TID/stat) and the start time that makes half of a process's
// identity. The one parser of these lines for the enumeration, the detail queries and the network tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// The fields of a stat line that we use (proc(5) numbering in comments).
struct ProcStat {
    int32_t pid = 0;             // (1)
    std::string_view comm;       // (2) between the first '(' and the last ')'
    char state = '?';            // (3)
    int32_t ppid = 0;            // (4)
    uint32_t flags = 0;          // (9) PF_* bits
    uint64_t minorFaults = 0;    // (10)
    uint64_t majorFaults = 0;    // (12)
    uint64_t utimeTicks = 0;     // (14)
    uint64_t stimeTicks = 0;     // (15)
    int64_t priority = 0;        // (18)
    int64_t nice = 0;            // (19)
    int64_t numThreads = 0;      // (20)
    uint64_t starttimeTicks = 0; // (22)
    uint64_t vsizeBytes = 0;     // (23)
    int64_t rssPages = 0;        // (24)
};

// False when the line is truncated or malformed. The comm may itself hold ") (", so the fields are
// taken after the last ')'. `out.comm` views `text`.
bool parseProcStat(std::string_view text, ProcStat &out) noexcept;

// Reads and parses PID/stat below the root into `buffer` (which `out.comm` then views).
// Returns 0, the errno of the read, or EPROTO for a malformed line.
int readProcStat(const ProcFs &procFs, int32_t pid, std::string &buffer, ProcStat &out);

// "btime" of /proc/stat: boot time in seconds since 1970.
std::optional<uint64_t> parseBootTime(std::string_view procStat) noexcept;

// Clock ticks as nanoseconds, without overflowing for long-lived processes.
uint64_t ticksToNanos(uint64_t ticks, uint64_t ticksPerSecond) noexcept;

// The second half of a process identity: boot time + starttime, in ms since 1970.
uint64_t startTimeUnixMs(uint64_t bootTimeSeconds, uint64_t starttimeTicks, uint64_t ticksPerSecond) noexcept;

// The same for a live process, with the boot time the ProcFs read once.
// Returns 0 and sets `out`, or an errno (EPROTO for a malformed file).
int readStartTimeUnixMs(const ProcFs &procFs, int32_t pid, uint64_t &out);

// Both at once, for callers that also need other fields of the stat line.
int readProcStatWithStartTime(const ProcFs &procFs, int32_t pid, std::string &buffer, ProcStat &stat,
                              uint64_t &startUnixMs);

}  // namespace quillmoor::native
