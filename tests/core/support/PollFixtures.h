// Poll results for store tests: a snapshot of rows with the mutations a poll would report.
#pragma once

#include <vector>

#include "Model/ProcessSnapshot.h"
#include "Snapshots/SavedTreeSnapshot.h"

namespace quillmoor::core::testing {

// Argument order is cpu before rss, and both stay zero unless a test gives them.
inline ProcessMutation mutation(ProcessMutationKind kind, int32_t pid, int32_t parentPid = 0, double cpu = 0,
                                uint64_t rss = 0) {
    return {.kind = kind, .pid = pid, .parentPid = parentPid, .cpuPercent = cpu, .rssBytes = rss};
}
// The parent defaults to pid 1 here, not to the 0 that mutation() uses.
inline ProcessMutation spawned(int32_t pid, int32_t parentPid = 1) {
    return mutation(ProcessMutationKind::spawned, pid, parentPid);
}
inline ProcessMutation terminated(int32_t pid) { return mutation(ProcessMutationKind::terminated, pid); }
// A metric change carries parent pid 0, so it says nothing about where the row sits.
inline ProcessMutation metric(int32_t pid, double cpu, uint64_t rss = 0) {
    return mutation(ProcessMutationKind::metricUpdated, pid, 0, cpu, rss);
}

// Nothing checks the mutations against the rows; the test must keep the two in agreement.
inline ProcessSnapshot poll(uint64_t version, std::vector<ProcessSummary> rows,
                            std::vector<ProcessMutation> mutations = {}) {
    return {version, std::move(rows), std::move(mutations)};
}

// The id is fixed, so a test that needs two distinct snapshots must give one of them another id.
inline SavedTreeSnapshot savedSnapshot(std::vector<ProcessSummary> rows) {
    SavedTreeSnapshot saved;
    saved.id = QUuid::fromString(QStringLiteral("{6a1f4c1e-3c55-4b8e-9d53-2f0c1b7e9a10}"));
    saved.name = QStringLiteral("before the update");
    saved.processes = std::move(rows);
    return saved;
}

}  // namespace quillmoor::core::testing
