// JSON form and hashing of a saved tree snapshot.
#include "Snapshots/SavedTreeSnapshot.h"

#include <cmath>
#include <string>

namespace quillmoor::core {
namespace {

// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 kReferenceDateMs = 978307200000LL;

}  // namespace

nlohmann::json JsonCodec<SavedTreeSnapshot>::encode(const SavedTreeSnapshot &v) {
    // Checked first, because an invalid date has no meaningful millisecond value to write.
    if (!v.capturedAt.isValid()) {
        json::fail("capturedAt", "not a valid date");
    }
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < v.processes.size(); ++i) {
        try {
            rows.push_back(JsonCodec<ProcessSummary>::encode(v.processes[i]));
        } catch (const JsonCodingError &e) {
            // Prefixes the row's index so that the message gives the full path: a failure in the
            // third row starts with "processes[2].".
            throw JsonCodingError("processes[" + std::to_string(i) + "]." + e.what());
        }
    }
    // Dividing by 1000.0 keeps the milliseconds as a fraction: a capture 86400500 ms after the
    // reference date is written as 86400.5. Earlier dates come out negative.
    const double seconds = static_cast<double>(v.capturedAt.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
    return {
        {"id", v.id.toString(QUuid::WithoutBraces).toUpper().toStdString()},
        {"name", json::text(v.name)},
        {"capturedAt", seconds},
        {"processes", std::move(rows)},
    };
}

SavedTreeSnapshot JsonCodec<SavedTreeSnapshot>::decode(const nlohmann::json &j) {
    json::requireObject(j, "savedTreeSnapshot");
    SavedTreeSnapshot s;
    const QString idText = json::requireText(j, "id");
    s.id = QUuid::fromString(idText);
    if (s.id.isNull() || idText.size() != 36) {
        json::fail("id", "not a UUID");
    }
    s.name = json::requireText(j, "name");
    const double seconds = json::requireDouble(j, "capturedAt");
    // Rounded, since decimal fractions are inexact in binary: 1.005 times 1000 lands just below
    // 1005, and a plain cast would lose a millisecond.
    const double ms = std::round(seconds * 1000.0);
    // Keeps the conversion to an integer defined; QDateTime covers far more than this.
    if (!(std::fabs(ms) < 9.0e15)) {
        // NaN ends up here too: it fails every comparison, and the test is written as a negated
        // "less than" for that reason.
        json::fail("capturedAt", "date out of range");
    }
    // The reference offset is added as an integer after the cast, so it costs no precision, and
    // the result is in UTC whatever zone the capture used.
    s.capturedAt = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms) + kReferenceDateMs, Qt::UTC);
    const nlohmann::json &rows = json::require(j, "processes");
    if (!rows.is_array()) {
        json::fail("processes", "expected an array");
    }
    s.processes.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            s.processes.push_back(JsonCodec<ProcessSummary>::decode(rows[i]));
        } catch (const JsonCodingError &e) {
            // Same index prefix as in encode; one bad row fails the whole snapshot instead of
            // being skipped.
            throw JsonCodingError("processes[" + std::to_string(i) + "]." + e.what());
        }
    }
    return s;
}

}  // namespace quillmoor::core

// Covers the same fields as operator==. The date goes in as its UTC milliseconds because QDateTime
// compares instants: the same moment in two zones is equal and must hash alike.
std::size_t std::hash<quillmoor::core::SavedTreeSnapshot>::operator()(
    const quillmoor::core::SavedTreeSnapshot &s) const noexcept {
    std::size_t seed = qHash(s.id);
    quillmoor::core::hashCombine(seed, s.name);
    quillmoor::core::hashCombine(seed, s.capturedAt.toMSecsSinceEpoch());
    quillmoor::core::hashCombine(seed, s.processes.size());
    for (const auto &row : s.processes) {
        quillmoor::core::hashCombine(seed, row);
    }
    return seed;
}
