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

// The most a process's comm holds (the kernel's TASK_COMM_LEN less its NUL); a longer name is cut to it.
inline constexpr size_t kCommMaxBytes = 15;
// The most of /proc/PID/cmdline read for a name: argv[0] and argv[1] are file names or paths.
inline constexpr size_t kNameCommandLineMaxBytes = 8192;

// The name a process goes by, as raw bytes viewing one of the arguments: its comm, which is the name the
// kernel took from the file it executed (a script's, for a script) or the one the program set for itself.
// A comm of exactly kCommMaxBytes bytes may be cut: when it starts the file name of the executable, of
// argv[0] or of argv[1] (a script's path), that file name is the name. An empty comm gives the
// executable's file name. `rawCommandLine` is a read of cmdline, perhaps cut to its first bytes.
std::string_view processNameOf(std::string_view comm, std::string_view executablePath,
                               std::string_view rawCommandLine) noexcept;
// Whether processNameOf needs the command line: comm may be cut and the executable does not finish it.
bool processNameNeedsCommandLine(std::string_view comm, std::string_view executablePath) noexcept;

// /proc/PID/cmdline: NUL-separated arguments joined with single spaces, trailing NULs dropped,
// invalid UTF-8 replaced.
std::string commandLineFromRaw(std::string_view raw);

}  // namespace quillmoor::native
