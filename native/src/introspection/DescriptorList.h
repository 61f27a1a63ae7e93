// The open descriptors of one process as /proc/PID/fd lists them, with their link texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "introspection/CapabilityState.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

struct DescriptorLink {
    int32_t fd = 0;
    std::string target;  // the raw link text: a path, "socket:[N]", "pipe:[N]", "anon_inode:[eventfd]"…
};

struct DescriptorList {
    std::vector<DescriptorLink> links;  // sorted by descriptor number
    UniqueFd fdDir;                     // /proc/PID/fd, for looking at the targets
    CapabilityState state;
};

// Descriptors closed while they are listed are left out. When the kernel refuses to show any link, the
// list is refused as a whole (restricted, or helper required for a protected process), never shortened.
DescriptorList listDescriptors(const ProcFs &procFs, int32_t pid);

}  // namespace quillmoor::native
