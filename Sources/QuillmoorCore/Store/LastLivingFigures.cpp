/*
 * Judges life by the row's status alone, and copies a process's ring out of the map so that it
 * outlives the map entry.
 */
#include "Store/LastLivingFigures.h"

namespace quillmoor::core {

bool LastLivingFigures::isAlive(const ProcessSummary &row) { return row.status != ProcessStatus::zombie; }

ProcessMetricHistory::Ring LastLivingFigures::historyOf(const MetricHistoryMap &histories,
                                                        const ProcessIdentity &identity) {
    const auto it = histories.find(identity);
    return it == histories.end() ? ProcessMetricHistory::Ring() : it->second;
}

}  // namespace quillmoor::core
