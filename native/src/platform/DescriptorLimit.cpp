#include "platform/DescriptorLimit.h"

#include <algorithm>
#include <sys/resource.h>

namespace quillmoor::native {

namespace {

// Descriptors left for sockets, pipes, icon files, the interface and libraries.
constexpr uint64_t kReserved = 1024;
// No machine needs more: pid_max rarely lets this many processes live at once.
constexpr size_t kMaxKeptProcesses = 65536;

}  // namespace

uint64_t descriptorSoftLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t raiseDescriptorSoftLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    // An unlimited hard limit is left alone: the kernel refuses a soft limit above its nr_open.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return descriptorSoftLimit();
}

size_t keptProcessBudget(uint64_t softLimit, size_t perProcess) noexcept {
    // A small limit is left whole to the rest of the program: every process is then read afresh.
    if (perProcess == 0 || softLimit <= kReserved * 2) {
        return 0;
    }
    return static_cast<size_t>(std::min<uint64_t>((softLimit - kReserved) / perProcess, kMaxKeptProcesses));
}

}  // namespace quillmoor::native
