// A telemetry source that plays canned snapshots back, one per poll, and then repeats the last.
#pragma once

#include <vector>

#include "Bridge/TelemetryProviding.h"

namespace quillmoor::core {

class MockTelemetryProvider final : public TelemetryProviding {
public:
    explicit MockTelemetryProvider(std::vector<ProcessSnapshot> snapshots) : snapshots_(std::move(snapshots)) {}

    // Never fails; an empty list gives version 0 with no rows on every poll.
    PollOutcome poll() override;

    // Replacing the list keeps the position: a shorter list repeats its last snapshot.
    void setSnapshots(std::vector<ProcessSnapshot> snapshots) { snapshots_ = std::move(snapshots); }
    const std::vector<ProcessSnapshot> &snapshots() const { return snapshots_; }

private:
    std::vector<ProcessSnapshot> snapshots_;
    size_t index_ = 0;  // polled one call at a time by the loop, so no lock
};

}  // namespace quillmoor::core
