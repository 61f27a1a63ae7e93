// Parsers of the /proc files the enumeration reads. They work on views of the caller's buffers and
// never allocate; text decoding happens later, once per process identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::native {

// The fields of /proc/PID/stat that the enumeration uses (proc(5) numbering in comments).
struct ProcStat {
    int32_t pid = 0;             // (1)
    std::string_view comm;       // (2) between the first '(' and the last ')'
    char state = '?';            // (3)
    int32_t ppid = 0;            // (4)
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
// taken after the last ')'.
bool parseProcStat(std::string_view text, ProcStat &out) noexcept;

// The effective uid of the "Uid:" line of /proc/PID/status.
std::optional<uint32_t> parseStatusEffectiveUid(std::string_view text) noexcept;

struct ProcStatm {
    uint64_t sizePages = 0;
    uint64_t residentPages = 0;
};
bool parseStatm(std::string_view text, ProcStatm &out) noexcept;

// "btime" of /proc/stat: boot time in seconds since 1970.
std::optional<uint64_t> parseBootTime(std::string_view procStat) noexcept;

// Kernel state letter -> 0 running, 1 sleeping, 2 stopped, 3 zombie, 4 unknown.
uint32_t statusCodeForState(char state) noexcept;

// /proc/PID/cmdline: NUL-separated arguments joined with single spaces, trailing NULs dropped,
// invalid UTF-8 replaced.
std::string commandLineFromRaw(std::string_view raw);

// readlink of /proc/PID/exe without the " (deleted)" the kernel appends for a removed file.
std::string_view executablePathFromLink(std::string_view link) noexcept;

}  // namespace quillmoor::native
