// Counters and timings of the network sampler, shown by the diagnostics report.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

// Holds the sampler's counters and timings as a plain value that can be copied, compared and
// turned into JSON through its codec. Counters start at zero, while a timing or error that does
// not exist is an empty optional, so zero keeps its meaning as a value.
struct NetworkThroughputDiagnostics {
    QString samplerMode;
    std::optional<uint64_t> lastSampleDurationMs;
    std::optional<uint64_t> lastSuccessfulSampleAgeMs;
    int64_t parsedRowCount = 0;
    int64_t unattributedRowCount = 0;
    int64_t droppedSampleCount = 0;
    int64_t parseFailureCount = 0;
    int64_t timeoutCount = 0;
    int64_t consecutiveFailureCount = 0;
    int64_t restartCount = 0;
    std::optional<QString> lastPublicError;

    // Compares every member; an unset timing differs from one set to 0.
    bool operator==(const NetworkThroughputDiagnostics &) const = default;
};

template <>
struct JsonCodec<NetworkThroughputDiagnostics> {
    static nlohmann::json encode(const NetworkThroughputDiagnostics &value);
    static NetworkThroughputDiagnostics decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
