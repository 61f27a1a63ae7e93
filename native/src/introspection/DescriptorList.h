// The open descriptors of one process as /proc/PID/fd lists them, with their link texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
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
    size_t total = 0;                   // descriptors listed, those past the cap included
    UniqueFd fdDir;                     // the fd folder listed, for looking at the targets
    std::string folder;                 // the process's folder it lies in (see liveProcessFolder)
    CapabilityState state;
};

// Descriptors closed while they are listed are left out. A process whose main thread has exited is
// listed through a thread still alive. When the kernel refuses to show any link, the
// list is refused as a whole (restricted, or helper required for a protected process), never shortened.
// Only the `maxLinks` lowest descriptors have their links read; the others are only counted, from the
// folder's listing, so a process with tens of thousands costs little more than one with `maxLinks`.
DescriptorList listDescriptors(const ProcFs &procFs, int32_t pid,
                               size_t maxLinks = std::numeric_limits<size_t>::max());

}  // namespace quillmoor::native
