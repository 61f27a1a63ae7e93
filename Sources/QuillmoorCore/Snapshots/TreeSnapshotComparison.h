// How the live processes differ from a saved snapshot: which started and which ended since the capture.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "Model/ProcessSummary.h"
#include "Snapshots/SavedTreeSnapshot.h"

namespace quillmoor::core {

struct TreeSnapshotComparison {
    int64_t spawnedSinceCapture = 0;
    int64_t endedSinceCapture = 0;
    std::unordered_set<ProcessIdentity> spawnedIdentities;
    std::unordered_set<ProcessIdentity> endedIdentities;

    bool operator==(const TreeSnapshotComparison &) const = default;

    static TreeSnapshotComparison compare(const SavedTreeSnapshot &saved,
                                          const std::unordered_map<ProcessIdentity, ProcessSummary> &live);
};

}  // namespace quillmoor::core
