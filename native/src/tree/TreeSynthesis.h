// Turns one poll's flat records into a tree: repairs parents that lead nowhere, lists each record's
// children and adds every figure up over its subtree. Safe against parent cycles and orphans.
#pragma once

#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

void synthesizeTreeAndAggregates(std::vector<ProcessRecord> &records);

}  // namespace quillmoor::native
