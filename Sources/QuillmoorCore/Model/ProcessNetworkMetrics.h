// The own network figures of one process as the process store keeps them by identity.
#pragma once

#include <cstdint>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct ProcessNetworkMetrics {
    double receivedBytesPerSecond = 0;
    double sentBytesPerSecond = 0;
    uint64_t totalReceivedBytes = 0;
    uint64_t totalSentBytes = 0;
    bool approximate = false;

    bool operator==(const ProcessNetworkMetrics &) const = default;
};

template <>
struct JsonCodec<ProcessNetworkMetrics> {
    static nlohmann::json encode(const ProcessNetworkMetrics &value);
    static ProcessNetworkMetrics decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
