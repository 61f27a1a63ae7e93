// Set difference of captured and live identities; a reused pid counts once on each side.
#include "Snapshots/TreeSnapshotComparison.h"

namespace quillmoor::core {

// Compares identities alone: a process whose figures changed is in neither set. With an empty
// capture each live process counts as spawned.
TreeSnapshotComparison TreeSnapshotComparison::compare(
    const SavedTreeSnapshot &saved, const std::unordered_map<ProcessIdentity, ProcessSummary> &live) {
    // A set gives quick lookups in the first loop and makes a repeated row count once in the
    // second.
    std::unordered_set<ProcessIdentity> captured;
    captured.reserve(saved.processes.size());
    for (const auto &row : saved.processes) {
        captured.insert(row.identity);
    }
    TreeSnapshotComparison result;
    for (const auto &entry : live) {
        if (!captured.contains(entry.first)) {
            result.spawnedIdentities.insert(entry.first);
        }
    }
    for (const auto &identity : captured) {
        if (!live.contains(identity)) {
            result.endedIdentities.insert(identity);
        }
    }
    // Counted from the finished sets, so the numbers and the sets agree.
    result.spawnedSinceCapture = static_cast<int64_t>(result.spawnedIdentities.size());
    result.endedSinceCapture = static_cast<int64_t>(result.endedIdentities.size());
    return result;
}

}  // namespace quillmoor::core
