// JSON form of a row's network figures: all seven keys required and always written.
#include "Model/ProcessNetworkSnapshot.h"

namespace quillmoor::core {

nlohmann::json JsonCodec<ProcessNetworkSnapshot>::encode(const ProcessNetworkSnapshot &v) {
    return {
        {"receivedBytesPerSecond", json::finite(v.receivedBytesPerSecond, "receivedBytesPerSecond")},
        {"sentBytesPerSecond", json::finite(v.sentBytesPerSecond, "sentBytesPerSecond")},
        {"treeReceivedBytesPerSecond", json::finite(v.treeReceivedBytesPerSecond, "treeReceivedBytesPerSecond")},
        {"treeSentBytesPerSecond", json::finite(v.treeSentBytesPerSecond, "treeSentBytesPerSecond")},
        {"totalReceivedBytes", v.totalReceivedBytes},
        {"totalSentBytes", v.totalSentBytes},
        {"approximate", v.approximate},
    };
}

ProcessNetworkSnapshot JsonCodec<ProcessNetworkSnapshot>::decode(const nlohmann::json &j) {
    json::requireObject(j, "network");
    ProcessNetworkSnapshot v;
    v.receivedBytesPerSecond = json::requireDouble(j, "receivedBytesPerSecond");
    v.sentBytesPerSecond = json::requireDouble(j, "sentBytesPerSecond");
    v.treeReceivedBytesPerSecond = json::requireDouble(j, "treeReceivedBytesPerSecond");
    v.treeSentBytesPerSecond = json::requireDouble(j, "treeSentBytesPerSecond");
    v.totalReceivedBytes = json::requireInteger<uint64_t>(j, "totalReceivedBytes");
    v.totalSentBytes = json::requireInteger<uint64_t>(j, "totalSentBytes");
    v.approximate = json::requireBool(j, "approximate");
    return v;
}

}  // namespace quillmoor::core
