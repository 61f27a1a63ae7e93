/*
 * Converts the helper's version and log entries to JSON and back. Each direction is all or
 * nothing: one entry that cannot be converted makes the whole call return nothing. Entries keep
 * the order they are given in, and timestamps pass through the two conversion functions, which
 * must stay exact inverses to the millisecond.
 */
#include "Helper/HelperRemoteDiagnostics.h"

#include <cmath>

#include "Support/JsonCoding.h"

namespace quillmoor::core {
namespace {

// Timestamps count seconds from 2001-01-01T00:00:00Z, as the protocol has always carried them.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;

// The subtraction is done on whole milliseconds, before the change to floating point. An instant
// 1500 ms after the reference gives 1.5; one before it gives a negative number.
double secondsSinceReference(const QDateTime &instant) {
    return static_cast<double>(instant.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

// Rounds rather than truncates, because a decimal fraction is seldom exact in a double: a product
// just under a whole millisecond would otherwise lose one.
QDateTime fromSecondsSinceReference(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + std::llround(seconds * 1000.0), Qt::UTC);
}

}  // namespace

std::optional<nlohmann::json> HelperDiagnosticsCodec::encodeRemote(const HelperRemoteDiagnostics &diagnostics) {
    try {
        nlohmann::json entries = nlohmann::json::array();
        for (const HelperLog::Entry &entry : diagnostics.logEntries) {
            entries.push_back(nlohmann::json{{"timestamp", json::finite(secondsSinceReference(entry.timestamp), "timestamp")},
                                             {"level", json::text(AppLog::rawValue(entry.level))},
                                             {"category", json::text(entry.category)},
                                             {"message", json::text(entry.message)}});
        }
        return nlohmann::json{{"toolVersion", json::text(diagnostics.toolVersion)}, {"logEntries", std::move(entries)}};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<HelperRemoteDiagnostics> HelperDiagnosticsCodec::decodeRemote(const nlohmann::json &in) {
    try {
        json::requireObject(in, "diagnostics");
        HelperRemoteDiagnostics out;
        out.toolVersion = json::requireText(in, "toolVersion");
        const nlohmann::json &entries = json::require(in, "logEntries");
        if (!entries.is_array()) return std::nullopt;
        for (const nlohmann::json &e : entries) {
            json::requireObject(e, "logEntries[]");
            const auto level = AppLog::levelFromRawValue(json::requireText(e, "level"));
            // An unknown level has no value to stand for it, so it refuses the whole message
            // instead of skipping the entry.
            if (!level) return std::nullopt;
            out.logEntries.push_back({fromSecondsSinceReference(json::requireDouble(e, "timestamp")), *level,
                                      json::requireText(e, "category"), json::requireText(e, "message")});
        }
        return out;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

}  // namespace quillmoor::core
