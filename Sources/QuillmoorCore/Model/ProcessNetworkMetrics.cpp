// JSON form of the store's per-process network figures: all five keys required.
#include "Model/ProcessNetworkMetrics.h"

namespace quillmoor::core {

nlohmann::json JsonCodec<ProcessNetworkMetrics>::encode(const ProcessNetworkMetrics &v) {
    return {
        {"receivedBytesPerSecond", json::finite(v.receivedBytesPerSecond, "receivedBytesPerSecond")},
        {"sentBytesPerSecond", json::finite(v.sentBytesPerSecond, "sentBytesPerSecond")},
        {"totalReceivedBytes", v.totalReceivedBytes},
        {"totalSentBytes", v.totalSentBytes},
        {"approximate", v.approximate},
    };
}

ProcessNetworkMetrics JsonCodec<ProcessNetworkMetrics>::decode(const nlohmann::json &j) {
    json::requireObject(j, "networkMetrics");
    ProcessNetworkMetrics v;
    v.receivedBytesPerSecond = json::requireDouble(j, "receivedBytesPerSecond");
    v.sentBytesPerSecond = json::requireDouble(j, "sentBytesPerSecond");
    v.totalReceivedBytes = json::requireInteger<uint64_t>(j, "totalReceivedBytes");
    v.totalSentBytes = json::requireInteger<uint64_t>(j, "totalSentBytes");
    v.approximate = json::requireBool(j, "approximate");
    return v;
}

}  // namespace quillmoor::core
