// The identity of a process across polls: a pid alone is reused by the kernel, so the start time is part of it.
#pragma once

#include <cstdint>
#include <functional>

#include "Support/HashCombine.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct ProcessIdentity {
    int32_t pid = 0;
    uint64_t startTimeUnixMs = 0;  // 0 when the kernel did not report it
    // The same start in clock ticks since boot, as the kernel keeps it: what a signal is checked against,
    // exactly. 0 where the identity was not read from the live system (documents, tests); such an
    // identity cannot be signalled. Not part of equality: it restates startTimeUnixMs.
    uint64_t startTimeTicks = 0;

    bool operator==(const ProcessIdentity &other) const {
        return pid == other.pid && startTimeUnixMs == other.startTimeUnixMs;
    }
};

template <>
struct JsonCodec<ProcessIdentity> {
    static nlohmann::json encode(const ProcessIdentity &value);
    static ProcessIdentity decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core

template <>
struct std::hash<quillmoor::core::ProcessIdentity> {
    std::size_t operator()(const quillmoor::core::ProcessIdentity &identity) const noexcept {
        std::size_t seed = 0;
        quillmoor::core::hashCombine(seed, identity.pid);
        quillmoor::core::hashCombine(seed, identity.startTimeUnixMs);
        return seed;
    }
};
