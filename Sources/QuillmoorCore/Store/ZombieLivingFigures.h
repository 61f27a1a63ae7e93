// The figures each process a poll caught as a zombie had in the last poll that found it alive. A zombie has
// let go of its memory and executable already; once it is gone, a row that still shows it (held under the
// pointer, or in a frozen tree) shows it as it lived, as the inspector shows an ended selection.
#pragma once

#include <unordered_map>

#include "Store/LastLivingFigures.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class ZombieLivingFigures {
public:
    // Before a poll's rows are taken: each of `zombies` (rows the poll caught as zombies) that `previous`, the
    // rows before the poll, holds alive keeps that row, with its subtree totals from `previousMetrics` where
    // they have it, else the row's own. The histories are not kept.
    void take(const IdentityList &zombies, const ProcessMap &previous, const SubtreeMetricsMap *previousMetrics);
    // After the poll: a process the poll no longer lists is kept through this poll, and after it only while
    // `held` (rows of ended processes may still be shown).
    void forgetEnded(const ProcessMap &polled, bool held);
    const LastLivingFigures *find(const ProcessIdentity &identity) const;

private:
    struct Kept {
        LastLivingFigures figures;
        bool gone = false;  // no longer listed by the last poll
    };
    std::unordered_map<ProcessIdentity, Kept> kept_;
};

}  // namespace quillmoor::core
