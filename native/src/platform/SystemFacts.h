// Facts about the running system that the enumeration and the engine take as parameters, so tests can
// give their own.
#pragma once

#include <cstdint>

namespace quillmoor::native {

// sysconf(_SC_CLK_TCK); 100 when it cannot be determined.
uint64_t clockTicksPerSecond() noexcept;
// sysconf(_SC_PAGESIZE); 4096 when it cannot be determined.
uint64_t pageSizeBytes() noexcept;
// Processors this program may run on (sched_getaffinity); 0 when it cannot be determined.
uint32_t availableProcessorCount() noexcept;
// ELF machine of this build (e_machine).
uint16_t hostElfMachine() noexcept;

}  // namespace quillmoor::native
