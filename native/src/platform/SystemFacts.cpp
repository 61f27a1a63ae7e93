/*
 * Asks libc or the kernel afresh on each call, caching nothing, and turns failure into a plain
 * number, so callers have no error to handle.
 */
#include "platform/SystemFacts.h"

#include <elf.h>
#include <sched.h>
#include <unistd.h>

namespace quillmoor::native {

uint64_t clockTicksPerSecond() noexcept {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 100u;
}

uint64_t pageSizeBytes() noexcept {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uint64_t>(size) : 4096u;
}

uint32_t availableProcessorCount() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    // With more processors than cpu_set_t has bits, the kernel refuses the call, so the result is
    // 0, not a partial count.
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 0;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<uint32_t>(count) : 0u;
}

uint16_t hostElfMachine() noexcept {
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__i386__)
    return EM_386;
#elif defined(__arm__)
    return EM_ARM;
#else
    return EM_NONE;
#endif
}

}  // namespace quillmoor::native
