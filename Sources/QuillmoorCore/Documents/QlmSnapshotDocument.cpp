/*
 * Translates a snapshot document between its C++ records and a JSON tree, with one codec for each
 * nested record. The document codec sits on top and hands the host summary, capture and privacy
 * parts to theirs, while the capture passes its lists and focus on to the element codecs. Optional
 * values are left out of the JSON when absent. Nothing here looks at how the parts agree with each
 * other.
 */
#include "Documents/QlmSnapshotDocument.h"

#include "Support/IsoDate.h"
#include "Support/JsonArrayCoding.h"

namespace quillmoor::core {


// A missing host name leaves the key out instead of writing null, and decode reads that key as
// optional.
nlohmann::json JsonCodec<QlmSnapshotHostSummary>::encode(const QlmSnapshotHostSummary &v) {
    nlohmann::json j = {{"architecture", json::text(v.architecture)}, {"osVersion", json::text(v.osVersion)}};
    if (v.hostName) j["hostName"] = json::text(*v.hostName);
    return j;
}

QlmSnapshotHostSummary JsonCodec<QlmSnapshotHostSummary>::decode(const nlohmann::json &j) {
    json::requireObject(j, "hostSummary");
    // Positional initialisation follows the member order in the struct. The version and
    // architecture are both strings, so swapping them would still compile.
    return {json::optionalText(j, "hostName"), json::requireText(j, "osVersion"), json::requireText(j, "architecture")};
}

nlohmann::json JsonCodec<QlmSnapshotCapture>::encode(const QlmSnapshotCapture &v) {
    nlohmann::json j = {
        {"name", json::text(v.name)},
        {"processCount", v.processCount},
        {"rootIdentities", json::encodeArray(v.rootIdentities, "rootIdentities")},
        {"processes", json::encodeArray(v.processes, "processes")},
        {"rowStates", json::encodeArray(v.rowStates, "rowStates")},
    };
    // No focus means no key, which the optional read in decode accepts.
    if (v.focusIdentity) j["focusIdentity"] = JsonCodec<ProcessIdentity>::encode(*v.focusIdentity);
    return j;
}

// The three lists are required keys: a capture without row states must still hold an empty array.
QlmSnapshotCapture JsonCodec<QlmSnapshotCapture>::decode(const nlohmann::json &j) {
    json::requireObject(j, "capture");
    QlmSnapshotCapture c;
    c.name = json::requireText(j, "name");
    c.processCount = json::requireInteger<int64_t>(j, "processCount");
    c.rootIdentities = json::decodeArray<ProcessIdentity>(json::require(j, "rootIdentities"), "rootIdentities");
    c.processes = json::decodeArray<ProcessSummary>(json::require(j, "processes"), "processes");
    c.rowStates = json::decodeArray<QlmSnapshotRowState>(json::require(j, "rowStates"), "rowStates");
    c.focusIdentity = json::optionalRecord<ProcessIdentity>(j, "focusIdentity");
    return c;
}

nlohmann::json JsonCodec<QlmSnapshotPrivacy>::encode(const QlmSnapshotPrivacy &v) {
    return {{"includesEnvironment", v.includesEnvironment},
            {"includesExecutablePaths", v.includesExecutablePaths},
            {"includesUserNames", v.includesUserNames}};
}

QlmSnapshotPrivacy JsonCodec<QlmSnapshotPrivacy>::decode(const nlohmann::json &j) {
    json::requireObject(j, "privacy");
    // The order here is that of the struct (paths, user names, environment), not that of the keys
    // in encode. All three are bools, so a wrong order would compile and silently swap the flags.
    return {json::requireBool(j, "includesExecutablePaths"), json::requireBool(j, "includesUserNames"),
            json::requireBool(j, "includesEnvironment")};
}

nlohmann::json JsonCodec<QlmSnapshotDocument>::encode(const QlmSnapshotDocument &v) {
    // A default-constructed QDateTime is invalid, so a document that was never given a capture
    // time is refused here instead of being written with an unusable date.
    if (!v.capturedAt.isValid()) json::fail("capturedAt", "not a valid date");
    return {
        {"schemaVersion", v.schemaVersion},
        {"capturedAt", IsoDate::format(v.capturedAt, IsoDate::Precision::seconds).toStdString()},
        {"appVersion", json::text(v.appVersion)},
        {"hostSummary", JsonCodec<QlmSnapshotHostSummary>::encode(v.hostSummary)},
        {"capture", JsonCodec<QlmSnapshotCapture>::encode(v.capture)},
        {"privacy", JsonCodec<QlmSnapshotPrivacy>::encode(v.privacy)},
    };
}

// The schema version is only read here. SnapshotDocumentCodec compares it after this returns, so a
// newer document must still have all these fields to be reported as newer and not as malformed.
QlmSnapshotDocument JsonCodec<QlmSnapshotDocument>::decode(const nlohmann::json &j) {
    json::requireObject(j, "document");
    QlmSnapshotDocument d;
    d.schemaVersion = json::requireInteger<int64_t>(j, "schemaVersion");
    const auto capturedAt = IsoDate::parse(json::requireText(j, "capturedAt"));
    // The failure call must not return, because the next line dereferences the parsed date.
    if (!capturedAt) json::fail("capturedAt", "not an ISO 8601 date-time");
    d.capturedAt = *capturedAt;
    d.appVersion = json::requireText(j, "appVersion");
    d.hostSummary = json::requireRecord<QlmSnapshotHostSummary>(j, "hostSummary");
    d.capture = json::requireRecord<QlmSnapshotCapture>(j, "capture");
    d.privacy = json::requireRecord<QlmSnapshotPrivacy>(j, "privacy");
    return d;
}

}  // namespace quillmoor::core
