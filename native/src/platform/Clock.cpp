#include "platform/Clock.h"

#include <ctime>

namespace quillmoor::native {

namespace {
uint64_t readClock(clockid_t id) noexcept {
    timespec ts{};
    if (clock_gettime(id, &ts) != 0 || ts.tv_sec < 0) {
        return 0;
    }
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

uint64_t SystemClock::monotonicNanos() const noexcept { return readClock(CLOCK_MONOTONIC); }
uint64_t SystemClock::wallUnixNanos() const noexcept { return readClock(CLOCK_REALTIME); }

const SystemClock &SystemClock::instance() noexcept {
    // Never destroyed: detached workers (left behind on a stalled file system, or still finishing a job)
    // read it while the process exits and its statics are being destroyed.
    static const SystemClock *clock = new SystemClock;
    return *clock;
}

}  // namespace quillmoor::native
