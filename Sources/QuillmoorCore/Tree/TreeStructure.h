// Under which parent each process hangs: orphans, self-parented processes and parent loops handled.
#pragma once

#include <functional>

#include "Tree/TreeTypes.h"

namespace quillmoor::core::TreeStructure {

// Parent pid of the row among the active pids, 0 for a root; pid 1 never has a parent. A row whose parent
// is missing hangs under pid 1, except one whose parent is pid 0: that is the kernel's own, a root.
int32_t resolvedParentPid(const ProcessSummary &summary, const PidSet &activePids);
// 1 when the row may hang under pid 1, else 0.
int32_t fallbackParentPid(const ProcessSummary &summary, const PidSet &activePids);

// One identity per pid; where a pid is held by several identities (an ended row beside the
// process that reused its pid) the newest holder wins, so the answer never depends on hash order.
std::unordered_map<int32_t, ProcessIdentity> identityByPid(const ProcessMap &processes);

// Each row's parent, with any row whose walk upwards meets a loop moved under pid 1 (or made a root).
ParentPidByIdentity cycleSafeParentPids(const ProcessMap &processes);

// Children lists by cycle-safe parent pid, each in identity order (pid, then start time). `sharedPidHolders`,
// when given, is filled with the newest row of each pid that several rows hold (none among a poll's rows).
ChildrenByPid buildUnsortedChildren(const ProcessMap &processes, HolderByPid *sharedPidHolders = nullptr);
ChildrenByPid buildChildren(const ProcessMap &processes,
                            const std::function<IdentityList(const IdentityList &)> &order);
// The same from the lists buildUnsortedChildren gave for the rows.
ChildrenByPid buildChildren(ChildrenByPid unsortedChildren,
                            const std::function<IdentityList(const IdentityList &)> &order);

// The list stably sorted by position in the order; identities missing from it follow in incoming order.
IdentityList sortIdentitiesByPresentationOrder(const IdentityList &list, const IdentityList &presentationOrder);

using RankMap = std::unordered_map<ProcessIdentity, std::size_t>;
// The rank map of an order, built once when many lists are ranked by the same order.
RankMap rankMap(const IdentityList &presentationOrder);
IdentityList sortIdentitiesByRank(const IdentityList &list, const RankMap &rank);

}  // namespace quillmoor::core::TreeStructure
