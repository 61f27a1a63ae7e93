// The ordered list of mutations that turns one snapshot's records into the next one's.
#pragma once

#include <vector>

#include "delta/TreeMutation.h"

namespace quillmoor::native {

// `previous` is null for an engine's first delta: every current record is then spawned, in order.
// Order: terminated (pid descending), reparented, spawned, statusChanged, each ascending by
// (pid, start time), then metricUpdated in the same order.
std::vector<TreeMutation> computeMutations(const std::vector<ProcessRecord> *previous,
                                           const std::vector<ProcessRecord> &current);

}  // namespace quillmoor::native
