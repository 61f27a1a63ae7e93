// Raw texts of the network sampling states.
#include "Model/NetworkThroughputStatus.h"

#include <array>
#include <utility>

namespace quillmoor::core {
namespace {

// Ties each sampling state to its text in one table, which is searched from the top in both
// directions. Encoding takes the text of a state, and decoding looks the state up by its text, so
// the two cannot drift apart.
constexpr std::array<std::pair<NetworkThroughputStatus, const char *>, 6> kRawValues{{
    {NetworkThroughputStatus::disabled, "disabled"},
    {NetworkThroughputStatus::active, "active"},
    {NetworkThroughputStatus::unavailableMissingNettop, "unavailableMissingNettop"},
    {NetworkThroughputStatus::unavailableCommandFailed, "unavailableCommandFailed"},
    {NetworkThroughputStatus::unavailableParseFailed, "unavailableParseFailed"},
    {NetworkThroughputStatus::throttled, "throttled"},
}};

}  // namespace

std::optional<NetworkThroughputStatus> networkThroughputStatusFromRaw(std::string_view raw) {
    for (const auto &[status, text] : kRawValues) {
        if (raw == text) {
            return status;
        }
    }
    return std::nullopt;
}

const char *rawValue(NetworkThroughputStatus status) {
    for (const auto &[s, text] : kRawValues) {
        if (s == status) {
            return text;
        }
    }
    // Reached only by a value that has no row in the table. It would be written as "disabled" and
    // read back as that state, so a new enumerator needs its own row.
    return "disabled";
}

NetworkThroughputStatus JsonCodec<NetworkThroughputStatus>::decode(const nlohmann::json &json) {
    if (!json.is_string()) {
        json::fail("networkThroughputStatus", "expected a string");
    }
    // Borrows the string without copying it; the check above guarantees the type that get_ref
    // demands.
    const auto status = networkThroughputStatusFromRaw(json.get_ref<const std::string &>());
    if (!status) {
        json::fail("networkThroughputStatus", "not a network throughput status");
    }
    return *status;
}

}  // namespace quillmoor::core
