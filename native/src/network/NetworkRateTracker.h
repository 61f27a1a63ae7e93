// Turns consecutive samples of cumulative counters into per-pid rates.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "network/NetworkRateSource.h"
#include "network/NetworkSample.h"

namespace quillmoor::native {

class NetworkRateTracker {
public:
    // A pid gets a rate from its second sample on; pids missing from `sample` are forgotten.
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
    NetworkRateMap latest_;
};

}  // namespace quillmoor::native
