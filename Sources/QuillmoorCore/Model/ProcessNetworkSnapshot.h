// The network figures carried inside one process row.
#pragma once

#include <cstdint>
#include <functional>

#include "Support/HashCombine.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {

// Holds one row's network figures: the process's own rates, the rates of its subtree, and running
// totals that have no subtree counterpart. Equality, hashing and the JSON codec all work on the
// same seven members, so a new member has to be added to the hash and to the codec's key table as
// well.
struct ProcessNetworkSnapshot {
    double receivedBytesPerSecond = 0;
    double sentBytesPerSecond = 0;
    double treeReceivedBytesPerSecond = 0;
    double treeSentBytesPerSecond = 0;
    uint64_t totalReceivedBytes = 0;
    uint64_t totalSentBytes = 0;
    bool approximate = false;  // estimates rather than measurements

    // Rates compare as doubles, so a snapshot with a NaN rate does not equal even itself.
    bool operator==(const ProcessNetworkSnapshot &) const = default;
};

template <>
struct JsonCodec<ProcessNetworkSnapshot> {
    static nlohmann::json encode(const ProcessNetworkSnapshot &value);
    static ProcessNetworkSnapshot decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core

template <>
struct std::hash<quillmoor::core::ProcessNetworkSnapshot> {
    std::size_t operator()(const quillmoor::core::ProcessNetworkSnapshot &n) const noexcept {
        std::size_t seed = 0;
        quillmoor::core::hashCombine(seed, n.receivedBytesPerSecond);
        quillmoor::core::hashCombine(seed, n.sentBytesPerSecond);
        quillmoor::core::hashCombine(seed, n.treeReceivedBytesPerSecond);
        quillmoor::core::hashCombine(seed, n.treeSentBytesPerSecond);
        quillmoor::core::hashCombine(seed, n.totalReceivedBytes);
        quillmoor::core::hashCombine(seed, n.totalSentBytes);
        // The flag takes part too, so equal figures that differ only in being estimates usually
        // hash apart.
        quillmoor::core::hashCombine(seed, n.approximate);
        return seed;
    }
};
