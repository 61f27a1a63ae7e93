// One line's worth of facts about a whole process: threads, context switches, emulation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "introspection/CapabilityState.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

struct TaskSummary {
    int32_t threads = 0;
    int64_t contextSwitches = 0;  // voluntary + involuntary, summed over the live threads
    bool translated = false;      // runs under a binfmt emulator

    bool operator==(const TaskSummary &) const = default;
};

struct TaskSummaryResult {
    TaskSummary summary;  // zero unless available
    CapabilityState state;
};

class StallTolerantWorker;

// How long the summary waits for the executable's header; past it the process counts as native.
inline constexpr uint64_t kTranslationWaitNs = 500'000'000u;

// The executable is read on `worker` (the program's shared one when null), never waited for longer
// than `translationWaitNs`.
TaskSummaryResult queryTaskSummary(const ProcFs &procFs, int32_t pid, StallTolerantWorker *worker = nullptr,
                                   uint64_t translationWaitNs = kTranslationWaitNs);

// Whether the executable's ELF machine is foreign to this host; false when it cannot be read, or not
// within `waitNs`. `owner`: the process's effective uid, whose file systems the worker keeps apart.
bool runsTranslated(const ProcFs &procFs, int32_t pid, StallTolerantWorker &worker, uint64_t waitNs,
                    std::optional<uint32_t> owner = std::nullopt);

// "~N threads · ~M context switches", or "—" when neither figure is positive.
std::string taskSummaryText(const TaskSummary &summary);

// The value of a "Key:\tvalue" line of /proc/PID/status, empty when absent.
std::string_view statusField(std::string_view status, std::string_view key) noexcept;
// The effective uid of a status text (the owner of the process's folder), absent when it has none.
std::optional<uint32_t> effectiveUidOf(std::string_view status) noexcept;

}  // namespace quillmoor::native
