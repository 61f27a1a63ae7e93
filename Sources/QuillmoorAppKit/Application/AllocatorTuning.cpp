#include "Application/AllocatorTuning.h"

#include <malloc.h>

#include <algorithm>

namespace quillmoor::appkit {

void tuneAllocatorForLongRuns() {
#if defined(__GLIBC__)
    // Every thread that allocates would otherwise get an arena of its own (up to eight per core), each
    // keeping its freed memory: the poll thread, the inspector's workers and Qt's own threads. Not one:
    // a single arena holds about 4 MB less at 8,000 processes, but the poll thread and the GUI thread
    // then wait on its lock, and the whole program spent about a fifth more CPU at 2,000.
    mallopt(M_ARENA_MAX, 2);
    // A fixed threshold: without it glibc raises the threshold to the largest block freed so far, so the
    // poll's batch of several megabytes is carved from an arena and stays resident between polls.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

namespace {

class SystemAllocator final : public AllocatorControl {
public:
    size_t freeKeptBytes() const override {
#if defined(__GLIBC__)
        return ::mallinfo2().fordblks;
#else
        return 0;
#endif
    }
    void releaseFreePages() override {
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    }
};

}  // namespace

AllocatorControl &AllocatorControl::system() {
    static SystemAllocator allocator;
    return allocator;
}

FreedMemoryRelease::FreedMemoryRelease(AllocatorControl &allocator, QObject *parent)
    : QObject(parent), allocator_(allocator) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &FreedMemoryRelease::settle);
}

void FreedMemoryRelease::pollLanded() {
    // Polls that land back to back (a burst after a pause) release once, after the last.
    ++pollsSinceRelease_;
    settle_.start();
}

void FreedMemoryRelease::settle() {
    const size_t kept = allocator_.freeKeptBytes();
    const size_t base = leastKept_.value_or(0);
    if (kept > base + kThresholdBytes || pollsSinceRelease_ >= kPollsPerRefresh) {
        allocator_.releaseFreePages();
        ++releases_;
        pollsSinceRelease_ = 0;
        leastKept_ = kept;
        return;
    }
    if (leastKept_) leastKept_ = std::min(*leastKept_, kept);
}

}  // namespace quillmoor::appkit
