// JSON form of the sampler diagnostics: absent optionals are not written.
#include "Model/NetworkThroughputDiagnostics.h"

namespace quillmoor::core {

// Converts the sampler's diagnostics to a JSON object and back, with the same key names spelled
// out in both directions, so a key renamed on one side must be renamed on the other. The sampler
// mode and the seven counters are required when reading. The two timings and the last error are
// optional: an unset one leaves no key behind and comes back as an empty optional.
nlohmann::json JsonCodec<NetworkThroughputDiagnostics>::encode(const NetworkThroughputDiagnostics &v) {
    nlohmann::json j = {
        {"samplerMode", json::text(v.samplerMode)},
        {"parsedRowCount", v.parsedRowCount},
        {"unattributedRowCount", v.unattributedRowCount},
        {"droppedSampleCount", v.droppedSampleCount},
        {"parseFailureCount", v.parseFailureCount},
        {"timeoutCount", v.timeoutCount},
        {"consecutiveFailureCount", v.consecutiveFailureCount},
        {"restartCount", v.restartCount},
    };
    // Tests whether a value is present, not whether it is non-zero: a duration of 0 ms is still
    // written, as 0, and stays distinct from an unset one.
    if (v.lastSampleDurationMs) {
        j["lastSampleDurationMs"] = *v.lastSampleDurationMs;
    }
    if (v.lastSuccessfulSampleAgeMs) {
        j["lastSuccessfulSampleAgeMs"] = *v.lastSuccessfulSampleAgeMs;
    }
    if (v.lastPublicError) {
        j["lastPublicError"] = json::text(*v.lastPublicError);
    }
    return j;
}

NetworkThroughputDiagnostics JsonCodec<NetworkThroughputDiagnostics>::decode(const nlohmann::json &j) {
    // Comes before any key is looked up, so a document of the wrong shape is refused as a whole.
    json::requireObject(j, "networkThroughputDiagnostics");
    NetworkThroughputDiagnostics v;
    v.samplerMode = json::requireText(j, "samplerMode");
    v.lastSampleDurationMs = json::optionalInteger<uint64_t>(j, "lastSampleDurationMs");
    v.lastSuccessfulSampleAgeMs = json::optionalInteger<uint64_t>(j, "lastSuccessfulSampleAgeMs");
    v.parsedRowCount = json::requireInteger<int64_t>(j, "parsedRowCount");
    v.unattributedRowCount = json::requireInteger<int64_t>(j, "unattributedRowCount");
    v.droppedSampleCount = json::requireInteger<int64_t>(j, "droppedSampleCount");
    v.parseFailureCount = json::requireInteger<int64_t>(j, "parseFailureCount");
    v.timeoutCount = json::requireInteger<int64_t>(j, "timeoutCount");
    v.consecutiveFailureCount = json::requireInteger<int64_t>(j, "consecutiveFailureCount");
    v.restartCount = json::requireInteger<int64_t>(j, "restartCount");
    v.lastPublicError = json::optionalText(j, "lastPublicError");
    return v;
}

}  // namespace quillmoor::core
