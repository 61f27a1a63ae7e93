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

    bool operator==(const ProcessIdentity &) const = default;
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
