// The maps and lists the tree operations pass around.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Model/ProcessSummary.h"

namespace quillmoor::core {

using ProcessMap = std::unordered_map<ProcessIdentity, ProcessSummary>;
using IdentityList = std::vector<ProcessIdentity>;
using IdentitySet = std::unordered_set<ProcessIdentity>;
// Parent pid → children; key 0 holds the rows without a parent in the map.
using ChildrenByPid = std::unordered_map<int32_t, IdentityList>;
// Identity → parent pid after loops are cut (0 = no parent).
using ParentPidByIdentity = std::unordered_map<ProcessIdentity, int32_t>;
using PidSet = std::unordered_set<int32_t>;
// A pid → the newest row holding it.
using HolderByPid = std::unordered_map<int32_t, ProcessIdentity>;

}  // namespace quillmoor::core
