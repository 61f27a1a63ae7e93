// The thread query: every thread of one process with its run state and its share of the process's
// CPU time since the previous query of the same process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "introspection/CapabilityState.h"
#include "introspection/TaskSummary.h"
#include "introspection/ThreadCpuHistory.h"
#include "platform/Clock.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

struct ThreadInfo {
    std::string state;  // running, waiting, uninterruptible, stopped, halted, unknown
    uint64_t thread_id = 0;
    double cpu_percent = 0.0;
    bool cpu_percent_approximate = false;

    bool operator==(const ThreadInfo &) const = default;
};

struct ThreadResult {
    std::vector<ThreadInfo> threads;  // by thread id; empty unless available
    CapabilityState state;
    TaskSummary summary;
};

ThreadResult queryThreads(const ProcFs &procFs, const Clock &clock, ThreadCpuHistory &history, int32_t pid);

// The inspector's name for a kernel run-state letter.
const char *threadStateName(char state) noexcept;

}  // namespace quillmoor::native
