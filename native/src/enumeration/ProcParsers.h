// Parsers of the /proc files the enumeration reads besides stat (platform/ProcStat.h). They work on
// views of the caller's buffers and never allocate; text decoding happens later, once per identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::native {

// The effective uid of the "Uid:" line of /proc/PID/status.
std::optional<uint32_t> parseStatusEffectiveUid(std::string_view text) noexcept;

struct ProcStatm {
    uint64_t sizePages = 0;
    uint64_t residentPages = 0;
};
bool parseStatm(std::string_view text, ProcStatm &out) noexcept;

// Kernel state letter -> 0 running, 1 sleeping, 2 stopped, 3 zombie, 4 unknown.
uint32_t statusCodeForState(char state) noexcept;

// /proc/PID/cmdline: NUL-separated arguments joined with single spaces, trailing NULs dropped,
// invalid UTF-8 replaced.
std::string commandLineFromRaw(std::string_view raw);

}  // namespace quillmoor::native
