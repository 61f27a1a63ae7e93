/*
 * Builds a snapshot document from a saved snapshot or from the process store. Both routes gather
 * rows, apply the privacy choices, settle the roots, name and focus, and meet in assemble, which
 * adds the row states and host details. Values given in the options win over those derived from
 * the source, and are not checked against the rows.
 */
#include "Documents/SnapshotExportService.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <unordered_set>

#include "Store/ProcessStore.h"
#include "Support/WallClock.h"

namespace quillmoor::core {

QString SnapshotExportService::buildArchitecture() {
#if defined(__aarch64__)
    return QStringLiteral("arm64");
#elif defined(__x86_64__)
    return QStringLiteral("x86_64");
#else
    return QSysInfo::buildCpuArchitecture();
#endif
}

// Takes up to three leading numbers and fills the rest with zeros: "6.8.0-45-generic" gives
// "6.8.0", "6.8" gives "6.8.0", and a text that does not start with a digit gives "0.0.0".
QString SnapshotExportService::osVersionFromRelease(const QString &release) {
    static const QRegularExpression numbers(QStringLiteral("^([0-9]+)(?:\\.([0-9]+))?(?:\\.([0-9]+))?"));
    const auto match = numbers.match(release);
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        const QString part = match.hasMatch() ? match.captured(i) : QString();
        // An optional group that did not match is captured as empty text, hence the zero. Going
        // through a number also drops leading zeros, so "08" becomes "8".
        parts.append(part.isEmpty() ? QStringLiteral("0") : QString::number(part.toULongLong()));
    }
    return parts.join(QLatin1Char('.'));
}

QlmSnapshotHostSummary SnapshotExportService::hostSummary() {
    // The version is the kernel's release, not that of a distribution. The host name is always set
    // here, even if the system reports an empty one.
    return {QSysInfo::machineHostName(), osVersionFromRelease(QSysInfo::kernelVersion()), buildArchitecture()};
}

// Works on its own copy of the rows, so a saved snapshot keeps its paths and user ids after an
// export. The environment flag changes nothing here.
std::vector<ProcessSummary> SnapshotExportService::applyPrivacy(std::vector<ProcessSummary> rows,
                                                                const QlmSnapshotPrivacy &privacy) {
    for (ProcessSummary &row : rows) {
        if (!privacy.includesExecutablePaths) {
            row.executablePath.clear();
            row.appBundlePath.clear();
            row.iconURI.reset();
        }
        if (!privacy.includesUserNames) row.uid = kAnonymousUid;
    }
    return rows;
}

// A row is a root when its parent pid is 0 or belongs to no row in the list. With pid 1 (parent
// 0), 40 (parent 1) and 77 (parent 50, not listed), the roots are 1 and 77. Parents are matched by
// pid alone, without the start time.
std::vector<ProcessIdentity> SnapshotExportService::rootIdentities(const std::vector<ProcessSummary> &rows) {
    std::unordered_set<int32_t> pids;
    for (const auto &row : rows) pids.insert(row.identity.pid);
    std::vector<ProcessIdentity> roots;
    for (const auto &row : rows) {
        if (row.ppid == 0 || !pids.contains(row.ppid)) roots.push_back(row.identity);
    }
    // Stable, so rows sharing a pid keep their order from the input.
    std::stable_sort(roots.begin(), roots.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });
    return roots;
}

std::vector<QlmSnapshotRowState> SnapshotExportService::rowStateEntries(const SnapshotExportOptions &options) {
    std::vector<QlmSnapshotRowState> entries;
    entries.reserve(options.rowStates.size());
    for (const auto &[identity, state] : options.rowStates) entries.push_back(QlmSnapshotRowState::make(identity, state));
    // The map has no fixed iteration order. Sorting by pid, then start time, gives the same
    // options the same list on every export.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return std::tie(a.identity.pid, a.identity.startTimeUnixMs) < std::tie(b.identity.pid, b.identity.startTimeUnixMs);
    });
    return entries;
}

QlmSnapshotDocument SnapshotExportService::assemble(std::vector<ProcessSummary> rows, std::vector<ProcessIdentity> roots,
                                                    QString name, std::optional<ProcessIdentity> focus,
                                                    const QDateTime &capturedAt, const QString &appVersion,
                                                    const SnapshotExportOptions &options) {
    QlmSnapshotCapture capture;
    capture.name = std::move(name);
    // Must be counted before the rows are moved away two lines below.
    capture.processCount = static_cast<int64_t>(rows.size());
    capture.rootIdentities = std::move(roots);
    capture.processes = std::move(rows);
    capture.rowStates = rowStateEntries(options);
    capture.focusIdentity = focus;
    return {QlmSnapshotDocument::currentSchemaVersion, capturedAt, appVersion, hostSummary(), std::move(capture),
            options.privacy};
}

QlmSnapshotDocument SnapshotExportService::exportDocument(const SavedTreeSnapshot &snapshot, const QString &appVersion,
                                                          const SnapshotExportOptions &options) {
    std::vector<ProcessSummary> rows = applyPrivacy(snapshot.processes, options.privacy);
    // Needs the rows before the next statement moves them. Privacy leaves pids and parent pids
    // alone, so the roots come out the same with or without it.
    std::vector<ProcessIdentity> roots = options.rootIdentities ? *options.rootIdentities : rootIdentities(rows);
    return assemble(std::move(rows), std::move(roots), options.name.value_or(snapshot.name), options.focusIdentity,
                    snapshot.capturedAt, appVersion, options);
}

std::optional<QlmSnapshotDocument> SnapshotExportService::exportDocument(ProcessStore &store, const QString &appVersion,
                                                                         const SnapshotExportOptions &options) {
    return exportDocument(store, appVersion, options, SystemWallClock::instance());
}

std::optional<QlmSnapshotDocument> SnapshotExportService::exportDocument(ProcessStore &store, const QString &appVersion,
                                                                         const SnapshotExportOptions &options,
                                                                         const WallClock &clock) {
    // With no live processes there is nothing to export, unless a saved snapshot is being browsed,
    // whose rows do not depend on the live ones.
    if (store.liveProcessesByIdentity().empty() && !store.isBrowsingSavedSnapshot()) return std::nullopt;
    std::vector<ProcessSummary> rows;
    // While browsing, the rows are those of the store's current map; otherwise the store supplies
    // its capture summaries.
    if (store.isBrowsingSavedSnapshot()) {
        rows.reserve(store.processesByIdentity().size());
        for (const auto &entry : store.processesByIdentity()) rows.push_back(entry.second);
    } else {
        rows = store.processSummariesForCapture();
    }
    rows = applyPrivacy(std::move(rows), options.privacy);

    std::vector<ProcessIdentity> roots;
    if (options.rootIdentities) {
        roots = *options.rootIdentities;
    } else if (const auto &current = store.currentDisplayTreeSnapshot()) {
        // Without roots in the options, the store's existing display tree is reused, and only if
        // there is none is it rebuilt. This differs from the saved-snapshot route, which derives
        // roots from the rows.
        roots = current->roots;
    } else {
        roots = store.rebuildDisplaySnapshotReturning().roots;
    }

    // Read once, so the default name and the capture time come from the same moment.
    const QDateTime now = clock.now();
    // A focus in the options wins; otherwise the store's selection is used, which may be absent
    // too.
    std::optional<ProcessIdentity> focus = options.focusIdentity ? options.focusIdentity : store.selectedIdentity();
    return assemble(std::move(rows), std::move(roots), options.name.value_or(SavedTreeSnapshot::defaultName(now)), focus, now,
                    appVersion, options);
}

}  // namespace quillmoor::core
