// How the C allocator is set up for a program that runs for hours over a steady working set: few arenas,
// and large blocks (a poll's batch of process records) handed back to the system when freed.
#pragma once

namespace quillmoor::appkit {

// Call once, at the start of main, before any thread is started.
void tuneAllocatorForLongRuns();

}  // namespace quillmoor::appkit
