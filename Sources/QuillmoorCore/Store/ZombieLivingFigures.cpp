// Keeping and forgetting the living figures of processes caught as zombies.
#include "Store/ZombieLivingFigures.h"

namespace quillmoor::core {
namespace {

// The network totals stay 0 for a row without network figures; take falls back on these totals
// when the metrics map is absent or lacks the process.
SubtreeMetrics ownTotals(const ProcessSummary &row) {
    SubtreeMetrics totals{row.treeCPUPercent, row.treeGPUPercent, row.treeRSSBytes, 0, 0, row.descendantCount};
    if (row.network) {
        totals.treeNetIn = row.network->treeReceivedBytesPerSecond;
        totals.treeNetOut = row.network->treeSentBytesPerSecond;
    }
    return totals;
}

}  // namespace

void ZombieLivingFigures::take(const IdentityList &zombies, const ProcessMap &previous,
                               const SubtreeMetricsMap *previousMetrics) {
    for (const ProcessIdentity &identity : zombies) {
        // Figures already kept are not replaced while their entry lasts.
        if (kept_.contains(identity)) continue;
        const auto row = previous.find(identity);
        // A process with no living row before the poll gets no entry, so find returns null for it.
        if (row == previous.end() || !LastLivingFigures::isAlive(row->second)) continue;
        LastLivingFigures figures{.row = row->second, .subtree = ownTotals(row->second)};
        if (previousMetrics) {
            if (const auto totals = previousMetrics->find(identity); totals != previousMetrics->end()) {
                figures.subtree = totals->second;
            }
        }
        kept_.emplace(identity, Kept{std::move(figures)});
    }
}

// With `held` false, the first poll that misses a process sets `gone` and the second in a row
// erases it; being listed in between clears the mark.
void ZombieLivingFigures::forgetEnded(const ProcessMap &polled, bool held) {
    for (auto it = kept_.begin(); it != kept_.end();) {
        Kept &kept = it->second;
        if (polled.contains(it->first)) {
            kept.gone = false;
        } else if (kept.gone && !held) {
            it = kept_.erase(it);
            continue;
        } else {
            kept.gone = true;
        }
        ++it;
    }
}

// The pointer lasts until forgetEnded erases the entry; insertions by take do not move it.
const LastLivingFigures *ZombieLivingFigures::find(const ProcessIdentity &identity) const {
    const auto it = kept_.find(identity);
    return it == kept_.end() ? nullptr : &it->second.figures;
}

}  // namespace quillmoor::core
