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
    bool threadGroupLeader = false;  // Tgid == pid: the id names a process, not one of its threads
    bool exited = false;             // see hasExited
};

// A zombie or a dying process whose every thread has ended. A leader that ended while its other
// threads run also shows Z, yet the process lives on: stat counts its live threads.
bool hasExited(char state, int64_t numThreads) noexcept;

// The kernel's own mark on its threads. The parent does not tell: the user-mode helpers the kernel
// starts (modprobe, core-dump pipes) are children of kthreadd too, yet ordinary programs, and inside a
// pid namespace pid 2 is an ordinary process.
inline constexpr uint32_t kProcessFlagKernelThread = 0x00200000;  // PF_KTHREAD
bool hasKernelThreadFlag(uint32_t statFlags) noexcept;

// Returns 0 and fills `out`, or an errno (ESRCH/ENOENT: no such process; EPROTO: malformed files).
int readProcessIdentityFacts(const ProcFs &procFs, int32_t pid, ProcessIdentityFacts &out);

}  // namespace quillmoor::native
