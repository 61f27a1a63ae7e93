// The small canned tree of the UI-test mode: a metric reorder, then a spawned process.
#pragma once

#include <vector>

#include "Model/ProcessSnapshot.h"

namespace quillmoor::core::UITestFixtures {

// Versions 1 (initial tree), 2 (pid 101 and 200 swap CPU ranks), 3 (pid 300 spawned under pid 1).
// Start times are pid × 1000 ms.
const std::vector<ProcessSnapshot> &snapshots();

}  // namespace quillmoor::core::UITestFixtures
