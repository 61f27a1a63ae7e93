// The path of a process's executable as the inspector shows it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// readlink of /proc/PID/exe without the kernel's " (deleted)" mark, as valid UTF-8; empty when unreadable.
std::string executablePath(const ProcFs &procFs, int32_t pid);

}  // namespace quillmoor::native
