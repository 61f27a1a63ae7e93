// The parents the spawn reveals ask for, found once per poll: a walk over every row per question made a poll
// with many new processes quadratic in the number of rows.
#pragma once

#include <optional>
#include <unordered_map>

#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class SpawnParentLookup {
public:
    // `browsedRows`: the rows shown instead of the live ones, if any; `shownChildren`: the lists shown.
    SpawnParentLookup(const ProcessMap &liveRows, const ProcessMap *browsedRows, const ChildrenByPid &shownChildren);

    std::unordered_map<int32_t, ProcessIdentity> newestLiveByPid;
    // Of the current source's rows, which are the live ones unless a snapshot is browsed.
    std::unordered_map<int32_t, ProcessIdentity> newestShownByPid;
    // Each row's parent pid by the children lists; where a damaged map lists a row under several parents the
    // smallest parent pid is taken so the answer is stable.
    std::unordered_map<ProcessIdentity, int32_t> listedParentPid;

    // Keep the lookup as building it again would give it, as a frozen poll adds a spawned row to the live rows
    // and then to its parent's children list. `shownAreLive`: no snapshot is browsed.
    void addLiveRow(const ProcessIdentity &identity, bool shownAreLive);
    void addLiveChild(const ProcessIdentity &child, int32_t parentPid, bool shownAreLive);

    // The live parent of a spawned row of `polled`. `livePids`: the pids of the live rows.
    std::optional<ProcessIdentity> parentOfSpawned(const ProcessIdentity &child, const ProcessMap &polled,
                                                   const PidSet &livePids) const;

    static std::optional<ProcessIdentity> find(const std::unordered_map<int32_t, ProcessIdentity> &byPid, int32_t pid);
};

}  // namespace quillmoor::core
