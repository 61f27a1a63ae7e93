// What the engine's poll needs of the network sampler: the latest per-pid rates and a chance to
// restart a stuck tool. The production sampler and test fakes implement it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

struct NetworkRate {
    double rx_bytes_per_sec = 0.0;
    double tx_bytes_per_sec = 0.0;
    uint64_t rx_total_bytes = 0;
    uint64_t tx_total_bytes = 0;
};

using NetworkRateMap = std::unordered_map<int32_t, NetworkRate>;

// What the latest rates are worth, numbered as the C interface carries it.
enum class NetworkSamplerStatus : uint32_t {
    disabled = 0,       // not sampling
    active = 1,         // the tool runs and its output parses (rates may still be building up)
    missingTool = 2,    // the tool is not installed where it is looked for
    commandFailed = 3,  // the tool could not be started, or exits or stalls without output
    parseFailed = 4,    // the tool writes lines that are neither headers nor rows
};

class NetworkRateSource {
public:
    virtual ~NetworkRateSource() = default;
    // Never fails: an empty map when nothing is known.
    virtual NetworkRateMap latestRatesByPid(uint64_t polling_interval_ms) = 0;
    // Sees this poll's records (CPU shares already current) to restart or stop a tool that runs hot.
    virtual void recoverIfStuck(const std::vector<ProcessRecord> &records) = 0;
    virtual void shutdown() = 0;
    // The state behind the latest rates, so that an empty map is not mistaken for silence.
    virtual NetworkSamplerStatus status() const { return NetworkSamplerStatus::active; }
};

}  // namespace quillmoor::native
