// The command-line query: a process's arguments as one line that reads back unambiguously.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "introspection/CapabilityState.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

// The longest text the C record carries (its field less the terminating zero); a longer command line is
// cut to fit with its ellipsis inside.
inline constexpr size_t kMaxArgumentsTextBytes = 8191;

struct ArgumentsResult {
    std::string text;  // empty unless available
    CapabilityState state;
};

// /proc/PID/cmdline holds the argument vector only, never the environment. Without arguments (kernel
// threads, zombies) the text is the executable path, or empty when that is unreadable too.
ArgumentsResult queryArguments(const ProcFs &procFs, int32_t pid);

// Arguments with white space or double quotes are quoted (backslashes doubled, quotes escaped); all are
// joined with single spaces.
std::string quoteArguments(const std::vector<std::string> &arguments);

// `text` itself when it fits in `maxBytes`, else cut at a character boundary and ended with "…" within it.
std::string fitWithEllipsis(std::string text, size_t maxBytes);

}  // namespace quillmoor::native
