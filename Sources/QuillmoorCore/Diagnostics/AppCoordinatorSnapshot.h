// The coordinator's runtime state as the diagnostics report prints it.
#pragma once

#include <QString>
#include <cstdint>

#include "Instrumentation/PollPipelineCounters.h"
#include "Model/NetworkThroughputDiagnostics.h"
#include "Model/NetworkThroughputStatus.h"

namespace quillmoor::core {

struct AppCoordinatorSnapshot {
    QString appVersion;
    int64_t pollingIntervalMs = 0;
    // The presentation state's name: "active", "backgroundVisible" or "hiddenOrMiniaturized".
    QString pollingPresentationState;
    int64_t processCount = 0;
    bool isFrozen = false;
    int64_t pendingStructuralCount = 0;
    bool networkThroughputEnabled = false;
    NetworkThroughputStatus networkThroughputStatus = NetworkThroughputStatus::disabled;
    NetworkThroughputDiagnostics networkThroughputDiagnostics;

    bool operator==(const AppCoordinatorSnapshot &) const = default;
};

// The poll pipeline's counters as the report reads them.
using AppDiagnosticsPollCounters = PollPipelineCounters::Snapshot;

}  // namespace quillmoor::core
