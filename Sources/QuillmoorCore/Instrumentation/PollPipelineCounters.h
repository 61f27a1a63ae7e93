// Process-wide counters of what the outline did with each published tree, read by the diagnostics report.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "Diff/TreePatchFallbackReason.h"

namespace quillmoor::core {

class PollPipelineCounters {
public:
    struct Snapshot {
        uint64_t metricRefreshes = 0;
        uint64_t structuralReloads = 0;
        uint64_t visibleMetricRowsRefreshed = 0;
        uint64_t inspectorDetailRefreshes = 0;
        uint64_t treePatches = 0;
        uint64_t treePatchMoves = 0;
        uint64_t treePatchInserts = 0;
        uint64_t treePatchRemoves = 0;
        uint64_t treePatchFallbacks = 0;
        std::optional<QString> lastTreePatchFallbackReason;

        bool operator==(const Snapshot &) const = default;
    };

    PollPipelineCounters() = delete;

    static void recordMetricRefresh();
    static void recordStructuralReload();
    static void recordInspectorDetailRefresh();
    static void recordTreePatch();
    static void recordTreePatchMove();
    // Counts of zero or less change nothing and take no lock.
    static void recordVisibleMetricRowsRefreshed(int64_t rows);
    static void recordTreePatchInsert(int64_t rows);
    static void recordTreePatchRemove(int64_t rows);
    static void recordTreePatchFallback(TreePatchFallbackReason reason);

    static Snapshot snapshot();
    static void resetForTesting();
};

}  // namespace quillmoor::core
