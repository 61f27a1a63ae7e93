// The run state of a process, with the raw values the engine and the JSON form use.
#pragma once

#include <cstdint>
#include <optional>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

enum class ProcessStatus : uint32_t {
    running = 0,
    sleeping = 1,
    stopped = 2,
    zombie = 3,
    unknown = 4,
};

std::optional<ProcessStatus> processStatusFromRaw(uint32_t raw);
inline uint32_t rawValue(ProcessStatus status) { return static_cast<uint32_t>(status); }
// Fixed lower-case words, not localised.
const char *displayName(ProcessStatus status);

template <>
struct JsonCodec<ProcessStatus> {
    static nlohmann::json encode(ProcessStatus value) { return rawValue(value); }
    static ProcessStatus decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
