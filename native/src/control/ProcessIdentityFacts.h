// What a privileged caller checks about a process before it acts for someone else: the start time that
// completes its identity and whether it is a kernel thread.
#pragma once

#include <cstdint>

#include "platform/ProcFs.h"

namespace quillmoor::native {

struct ProcessIdentityFacts {
    uint64_t startTimeUnixMs = 0;
    uint64_t startTimeTicks = 0;  // since boot, as /proc/PID/stat has it (what polkit calls start-time)
    uint32_t uid = 0;             // real uid, from /proc/PID/status
    bool kernelThread = false;
};

// Kernel threads are kthreadd (pid 2) and its children; no user program is ever one of those.
bool isKernelThread(int32_t pid, int32_t ppid) noexcept;

// Returns 0 and fills `out`, or an errno (ESRCH/ENOENT: no such process; EPROTO: malformed files).
int readProcessIdentityFacts(const ProcFs &procFs, int32_t pid, ProcessIdentityFacts &out);

}  // namespace quillmoor::native
