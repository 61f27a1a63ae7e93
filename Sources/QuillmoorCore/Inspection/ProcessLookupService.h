// Resolves a request that names a process (pid, name, path, desktop-file id or free text) against the
// live process table, and turns an ambiguous text into a query for the tree's search field.
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Model/ProcessSummary.h"

namespace quillmoor::core {

struct ProcessLookupQuery {
    enum class Kind : uint8_t { pid, name, executablePath, bundleIdentifier, plainText, snapshotFile };

    Kind kind = Kind::plainText;
    int32_t pid = 0;
    std::optional<uint64_t> startTimeUnixMs;
    QString text;
    QUrl url;

    static ProcessLookupQuery byPid(int32_t pid, std::optional<uint64_t> startTimeUnixMs = std::nullopt) {
        return {Kind::pid, pid, startTimeUnixMs, {}, {}};
    }
    static ProcessLookupQuery byName(QString text) { return {Kind::name, 0, {}, std::move(text), {}}; }
    static ProcessLookupQuery byExecutablePath(QString text) { return {Kind::executablePath, 0, {}, std::move(text), {}}; }
    static ProcessLookupQuery byBundleIdentifier(QString text) {
        return {Kind::bundleIdentifier, 0, {}, std::move(text), {}};
    }
    static ProcessLookupQuery byPlainText(QString text) { return {Kind::plainText, 0, {}, std::move(text), {}}; }
    static ProcessLookupQuery bySnapshotFile(QUrl url) { return {Kind::snapshotFile, 0, {}, {}, std::move(url)}; }

    bool operator==(const ProcessLookupQuery &) const = default;
};

struct ProcessLookupStatus {
    enum class Kind : uint8_t { found, multipleMatches, terminated, openSnapshot, notFound, restricted, helperRequired };

    Kind kind = Kind::notFound;
    std::vector<ProcessSummary> matches;  // one for found, several for multipleMatches
    ProcessIdentity identity;             // terminated
    QUrl url;                             // openSnapshot

    bool operator==(const ProcessLookupStatus &) const = default;
};

namespace ProcessBundleResolver {
// The desktop entry the engine matched to the process (its application), when there is one.
std::optional<QString> appBundlePath(const ProcessSummary &summary);
// The desktop-file id: the entry's file name without ".desktop".
std::optional<QString> bundleIdentifier(const ProcessSummary &summary);
}  // namespace ProcessBundleResolver

namespace ProcessLookupService {

using LiveProcesses = std::unordered_map<ProcessIdentity, ProcessSummary>;

// What the file system says of a plain text that may name a file.
struct PathPresence {
    bool exists = false;
    QString absolutePath;
    bool operator==(const PathPresence &) const = default;
};

// Only a plain-text query asks the file system, whether its text names a file.
bool needsPathPresence(const ProcessLookupQuery &query);
// Of the trimmed text. It may block on a mount that never answers: the GUI thread asks it on a file worker.
PathPresence pathPresence(const QString &text);

// `helperReachable` does not change the answer; see isRestricted. `presence` is what pathPresence said of
// the query's text (for a plain-text query; ignored otherwise).
ProcessLookupStatus resolve(const ProcessLookupQuery &query, const LiveProcesses &liveProcesses, bool helperReachable,
                            const PathPresence &presence);
// Asks pathPresence itself when the query needs it, so it may block: not for the GUI thread.
ProcessLookupStatus resolve(const ProcessLookupQuery &query, const LiveProcesses &liveProcesses, bool helperReachable);
QString searchQuery(const QString &ambiguousText);
bool isRestricted(const ProcessSummary &summary, bool helperReachable, uint32_t effectiveUID);

}  // namespace ProcessLookupService
}  // namespace quillmoor::core
