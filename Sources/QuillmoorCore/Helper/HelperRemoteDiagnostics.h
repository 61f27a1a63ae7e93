// The helper's part of the diagnostics, sent in answer to fetchDiagnostics:
// {"toolVersion": "2", "logEntries": [{"timestamp": <seconds since 2001-01-01T00:00:00Z>, "level":
//  "info"|"warning"|"error", "category": "…", "message": "…"}, …]}, oldest entry first.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Helper/HelperLog.h"

namespace quillmoor::core {

struct HelperRemoteDiagnostics {
    QString toolVersion;
    std::vector<HelperLog::Entry> logEntries;

    bool operator==(const HelperRemoteDiagnostics &) const = default;
};

class HelperDiagnosticsCodec {
public:
    // Nothing when encoding fails.
    static std::optional<nlohmann::json> encodeRemote(const HelperRemoteDiagnostics &diagnostics);
    // Nothing for a value that lacks a key, has a wrong type or an unknown level.
    static std::optional<HelperRemoteDiagnostics> decodeRemote(const nlohmann::json &value);
};

}  // namespace quillmoor::core
