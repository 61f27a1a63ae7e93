// The poll source of the polling loop: the engine client in production, canned snapshots in tests and demos.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "Bridge/NativeCoreError.h"
#include "Instrumentation/PollPhaseTiming.h"
#include "Model/ProcessSnapshot.h"

namespace quillmoor::core {

struct TelemetryError {
    QString description;                         // what the store records and the log shows
    std::optional<NativeCoreError> nativeError;  // set when the engine client failed
};

// Exactly one of the two is set.
struct PollOutcome {
    std::optional<ProcessSnapshot> snapshot;
    std::optional<TelemetryError> error;

    static PollOutcome success(ProcessSnapshot snapshot) { return {std::move(snapshot), std::nullopt}; }
    static PollOutcome failure(TelemetryError error) { return {std::nullopt, std::move(error)}; }
};

class TelemetryProviding {
public:
    virtual ~TelemetryProviding() = default;
    // One snapshot per call; callers make one call at a time per loop, but a warm-up poll may overlap.
    virtual PollOutcome poll() = 0;
    // Whether network throughput is sampled; sources without it ignore the call. Never waits.
    virtual void setNetworkSampling(bool /*enabled*/) {}
    // Whether the rows carry per-process GPU time; only the engine measures it.
    virtual bool providesGpuMetrics() const { return false; }
    // The phases of the last poll, where the source measures them.
    virtual std::optional<PollPhaseTiming> lastPollPhaseTiming() const { return std::nullopt; }
    // A taken snapshot's row storage, emptied, handed back so that a later poll fills it rather than new
    // memory; sources that build no rows drop it. Never waits on a poll.
    virtual void recycleRows(std::vector<ProcessSummary> /*storage*/) {}
};

}  // namespace quillmoor::core
