// The snapshot document: one captured process tree with when, where and by which version it was taken.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "Documents/QlmSnapshotRowState.h"
#include "Model/ProcessSummary.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct QlmSnapshotHostSummary {
    std::optional<QString> hostName;
    QString osVersion;     // major.minor.patch
    QString architecture;  // the build's, not the machine's
    bool operator==(const QlmSnapshotHostSummary &) const = default;
};

struct QlmSnapshotCapture {
    QString name;
    int64_t processCount = 0;  // as written; never checked against the rows
    std::vector<ProcessIdentity> rootIdentities;
    std::vector<ProcessSummary> processes;
    std::vector<QlmSnapshotRowState> rowStates;
    std::optional<ProcessIdentity> focusIdentity;
    bool operator==(const QlmSnapshotCapture &) const = default;
};

struct QlmSnapshotPrivacy {
    bool includesExecutablePaths = true;
    bool includesUserNames = true;
    bool includesEnvironment = false;  // recorded only: rows carry no environment
    static QlmSnapshotPrivacy defaults() { return {}; }
    bool operator==(const QlmSnapshotPrivacy &) const = default;
};

struct QlmSnapshotDocument {
    static constexpr int64_t currentSchemaVersion = 1;
    static constexpr const char *fileExtension = "qlmsnapshot";
    static constexpr const char *uti = "org.quillmoor.explorer.snapshot";

    int64_t schemaVersion = currentSchemaVersion;
    QDateTime capturedAt;  // whole seconds in a written file
    QString appVersion;
    QlmSnapshotHostSummary hostSummary;
    QlmSnapshotCapture capture;
    QlmSnapshotPrivacy privacy;
    bool operator==(const QlmSnapshotDocument &) const = default;
};

template <>
struct JsonCodec<QlmSnapshotHostSummary> {
    static nlohmann::json encode(const QlmSnapshotHostSummary &value);
    static QlmSnapshotHostSummary decode(const nlohmann::json &json);
};
template <>
struct JsonCodec<QlmSnapshotCapture> {
    static nlohmann::json encode(const QlmSnapshotCapture &value);
    static QlmSnapshotCapture decode(const nlohmann::json &json);
};
template <>
struct JsonCodec<QlmSnapshotPrivacy> {
    static nlohmann::json encode(const QlmSnapshotPrivacy &value);
    static QlmSnapshotPrivacy decode(const nlohmann::json &json);
};
// Shape only: the schema version and an empty capture are judged by the codec.
template <>
struct JsonCodec<QlmSnapshotDocument> {
    static nlohmann::json encode(const QlmSnapshotDocument &value);
    static QlmSnapshotDocument decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
