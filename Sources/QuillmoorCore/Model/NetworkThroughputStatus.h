// The state of network sampling as a whole.
#pragma once

#include <optional>
#include <string_view>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

// Names the sampling states and declares their conversion to and from text, which is also their
// JSON form. Since the text and not the number is stored, reordering the enumerators leaves
// existing documents readable.
enum class NetworkThroughputStatus {
    disabled,
    active,
    unavailableMissingNettop,
    unavailableCommandFailed,
    unavailableParseFailed,
    throttled,
};

// Matches the whole text, case included; anything else gives nullopt.
std::optional<NetworkThroughputStatus> networkThroughputStatusFromRaw(std::string_view raw);
const char *rawValue(NetworkThroughputStatus status);

template <>
struct JsonCodec<NetworkThroughputStatus> {
    static nlohmann::json encode(NetworkThroughputStatus value) { return rawValue(value); }
    static NetworkThroughputStatus decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
