// The path of a process's executable as the inspector shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// The text of an exe link as a path: without the " (deleted)" the kernel appends for a removed file,
// as valid UTF-8.
std::string executablePathFromLink(std::string_view link);

// readlink of /proc/PID/exe without the kernel's " (deleted)" mark, as valid UTF-8; empty when unreadable.
std::string executablePath(const ProcFs &procFs, int32_t pid);
// The same through a process folder below the root ("PID", or a thread's "PID/task/TID").
std::string executablePathIn(const ProcFs &procFs, const std::string &folder);

}  // namespace quillmoor::native
