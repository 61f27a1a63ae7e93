// The persisted form of a pin: the pinned process's pid and start time.
#pragma once

#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

struct PinnedProcessRef {
    int32_t pid = 0;
    uint64_t startTimeUnixMs = 0;

    ProcessIdentity identity() const { return {pid, startTimeUnixMs}; }
    bool operator==(const PinnedProcessRef &) const = default;
};

// Same JSON form as ProcessIdentity.
template <>
struct JsonCodec<PinnedProcessRef> {
    static nlohmann::json encode(const PinnedProcessRef &value) {
        return JsonCodec<ProcessIdentity>::encode(value.identity());
    }
    static PinnedProcessRef decode(const nlohmann::json &json) {
        const ProcessIdentity identity = JsonCodec<ProcessIdentity>::decode(json);
        return {identity.pid, identity.startTimeUnixMs};
    }
};

}  // namespace quillmoor::core

template <>
struct std::hash<quillmoor::core::PinnedProcessRef> {
    std::size_t operator()(const quillmoor::core::PinnedProcessRef &ref) const noexcept {
        return std::hash<quillmoor::core::ProcessIdentity>{}(ref.identity());
    }
};
