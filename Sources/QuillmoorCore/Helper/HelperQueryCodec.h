// The query reply envelope: a detail query's capability state and payload as one JSON object.
// {"stateCode": 0-5, "reason": only restricted/helperRequired, "errorCode"/"errorMessage": only error,
//  "data": whenever the result carries data, "truncated": true and "totalRows": <count> when the
//  helper cut a list short}. The helper encodes, the application decodes.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Inspection/CapabilityState.h"
#include "Inspection/FileDescriptorRow.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspection/SecurityDetail.h"
#include "Inspection/ThreadInspection.h"

namespace quillmoor::core {

class HelperQueryCodec {
public:
    using Files = CapabilityResult<std::vector<FileDescriptorRow>>;
    using Network = CapabilityResult<std::vector<NetworkEndpointRow>>;
    using Threads = CapabilityResult<ThreadInspection>;
    using Security = CapabilityResult<SecurityDetail>;
    using Arguments = CapabilityResult<QString>;

    // Nothing when the result cannot be encoded.
    static std::optional<nlohmann::json> encodeFiles(const Files &result);
    static std::optional<nlohmann::json> encodeNetwork(const Network &result);
    static std::optional<nlohmann::json> encodeThreads(const Threads &result);
    static std::optional<nlohmann::json> encodeSecurity(const Security &result);
    static std::optional<nlohmann::json> encodeArguments(const Arguments &result);

    // Nothing when the value is not a valid envelope.
    static std::optional<Files> decodeFiles(const nlohmann::json &envelope);
    static std::optional<Network> decodeNetwork(const nlohmann::json &envelope);
    static std::optional<Threads> decodeThreads(const nlohmann::json &envelope);
    static std::optional<Security> decodeSecurity(const nlohmann::json &envelope);
    static std::optional<Arguments> decodeArguments(const nlohmann::json &envelope);

    // The state alone, as the log writes it: "available", "restricted(<reason>)", "error(<code>: <message>)".
    static QString describe(const CapabilityState &state);
};

}  // namespace quillmoor::core
