// Turns consecutive samples of cumulative counters into per-pid rates.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "network/NetworkRateSource.h"
#include "network/NetworkSample.h"

namespace quillmoor::native {

class NetworkRateTracker {
public:
    // A pid of the first sample after a start or reset is a baseline and gets its rate from its second
    // sample on. A pid that appears later starts from zero at the previous sample's time, so a burst
    // within one interval (a process's first connection) shows as a rate. Pids missing from `sample`
    // are forgotten.
    void apply(const NetworkSample &sample);
    // Forgets everything: the next sample is a new baseline.
    void reset();
    const NetworkRateMap &latestRates() const noexcept { return latest_; }

private:
    struct Previous {
        uint64_t timestamp_ms = 0;
        uint64_t received = 0;
        uint64_t sent = 0;
    };
    std::unordered_map<int32_t, Previous> previous_;
    std::optional<uint64_t> previousSampleMs_;  // absent until the first sample after a start or reset
    NetworkRateMap latest_;
};

}  // namespace quillmoor::native
