#include "Application/AllocatorTuning.h"

#include <malloc.h>

namespace quillmoor::appkit {

void tuneAllocatorForLongRuns() {
#if defined(__GLIBC__)
    // Every thread that allocates would otherwise get an arena of its own (up to eight per core), each
    // keeping its freed memory: the poll thread, the inspector's workers and Qt's own threads.
    mallopt(M_ARENA_MAX, 2);
    // A fixed threshold: without it glibc raises the threshold to the largest block freed so far, so the
    // poll's batch of several megabytes is carved from an arena and stays resident between polls.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace quillmoor::appkit
