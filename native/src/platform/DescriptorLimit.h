// The process's descriptor limit: raised once so that the engine may keep /proc files open between
// polls, and turned into a budget of kept descriptors that leaves room for everything else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::native {

// Raises the soft RLIMIT_NOFILE to the hard limit (never the hard limit itself) and returns the soft
// limit in force afterwards; 0 when it cannot be read. Safe because nothing in the program hands a
// descriptor to select(), whose sets stop at 1024.
uint64_t raiseDescriptorSoftLimit() noexcept;
// The current soft limit; 0 when it cannot be read.
uint64_t descriptorSoftLimit() noexcept;

// How many processes may keep their per-poll /proc descriptors open under a soft limit, each keeping
// `perProcess` of them; what stays free serves the rest of the program.
size_t keptProcessBudget(uint64_t softLimit, size_t perProcess) noexcept;

}  // namespace quillmoor::native
