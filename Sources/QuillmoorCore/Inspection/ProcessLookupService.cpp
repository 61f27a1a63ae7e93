/*
 * Answers a lookup by choosing a matcher for the query's kind and running it over the live process
 * table, or, for a snapshot file, by handing its URL back. The two resolve overloads differ in who
 * asks the file system: the shorter one calls pathPresence itself, the longer one takes an answer
 * gathered before. A plain text is tried as a snapshot, a path, a pid, an exact name and part of a
 * name, in that order. Apart from the lookup by full identity, the table matchers go through
 * collect, and collected turns the number of matches into the status kind.
 */
#include "Inspection/ProcessLookupService.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace quillmoor::core {

namespace ProcessBundleResolver {

std::optional<QString> appBundlePath(const ProcessSummary &summary) {
    const QString path = summary.appBundlePath.trimmed();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> bundleIdentifier(const ProcessSummary &summary) {
    const std::optional<QString> path = appBundlePath(summary);
    if (!path) {
        return std::nullopt;
    }
    QString id = QFileInfo(*path).fileName();
    if (id.endsWith(QStringLiteral(".desktop"))) {
        // Eight is the length of ".desktop": "org.example.Editor.desktop" becomes
        // "org.example.Editor". An entry named just ".desktop" leaves nothing and counts as having
        // no id.
        id.chop(8);
    }
    if (id.isEmpty()) {
        return std::nullopt;
    }
    return id;
}

}  // namespace ProcessBundleResolver

namespace ProcessLookupService {
namespace {

// No match gives notFound, one gives found, two or more give multipleMatches.
ProcessLookupStatus collected(std::vector<ProcessSummary> matches) {
    ProcessLookupStatus status;
    if (matches.empty()) {
        status.kind = ProcessLookupStatus::Kind::notFound;
    } else {
        status.kind = matches.size() == 1 ? ProcessLookupStatus::Kind::found : ProcessLookupStatus::Kind::multipleMatches;
        status.matches = std::move(matches);
    }
    return status;
}

// Scans the whole table and copies each match. The table is an unordered map, so the matches come
// in no particular order.
template <class Predicate>
ProcessLookupStatus collect(const LiveProcesses &live, Predicate matches) {
    std::vector<ProcessSummary> found;
    for (const auto &[identity, summary] : live) {
        if (matches(summary)) {
            found.push_back(summary);
        }
    }
    return collected(std::move(found));
}

// Lower case by the rules of the default locale. Both sides of a comparison must go through it.
QString folded(const QString &text) { return QLocale().toLower(text); }

// Equal, or below it as a folder. The root names no process: it would take everything in.
bool pathMatches(const QString &candidate, const QString &query) {
    if (candidate == query) {
        return true;
    }
    if (query == QStringLiteral("/")) {
        return false;
    }
    // The added slash keeps the match on folder borders: "/opt/app" takes in "/opt/app/bin/tool"
    // but not "/opt/apple/tool".
    return candidate.startsWith(query + QLatin1Char('/'));
}

ProcessLookupStatus byExecutablePath(const QString &text, const LiveProcesses &live) {
    const QString trimmed = text.trimmed();
    // An empty query must stop here: pathMatches would add a slash to it and so match every
    // absolute path.
    if (trimmed.isEmpty()) {
        return collected({});
    }
    // Both sides are cleaned, so "/opt/app/" and "/opt//app" compare as "/opt/app".
    const QString query = QDir::cleanPath(trimmed);
    return collect(live, [&](const ProcessSummary &s) {
        if (!s.executablePath.isEmpty() && pathMatches(QDir::cleanPath(s.executablePath), query)) {
            return true;
        }
        // A desktop entry names every process of its application.
        const std::optional<QString> entry = ProcessBundleResolver::appBundlePath(s);
        return entry && QDir::cleanPath(*entry) == query;
    });
}

// Accepts an optional sign and ASCII digits: "+42" gives 42, a lone "-" nothing. The digits are
// checked by hand because toLongLong would also let surrounding blanks through.
std::optional<int32_t> decimalPid(const QString &text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qsizetype start = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
    if (start == text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // "4294967296" fits 64 bits but not a pid, so it is turned down instead of being cut to 0.
    if (!ok || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

ProcessLookupStatus byPid(int32_t pid, std::optional<uint64_t> start, const LiveProcesses &live) {
    // With a start time the question is about one exact process, so a miss means terminated, and
    // the identity goes back with the status. Without one, whichever process holds the pid now is
    // the answer.
    if (start) {
        const ProcessIdentity identity{pid, *start};
        if (const auto it = live.find(identity); it != live.end()) {
            return collected({it->second});
        }
        ProcessLookupStatus status;
        status.kind = ProcessLookupStatus::Kind::terminated;
        status.identity = identity;
        return status;
    }
    return collect(live, [pid](const ProcessSummary &s) { return s.identity.pid == pid; });
}

// Every name contains the empty text, so callers rule that out first.
ProcessLookupStatus byNameContaining(const QString &text, const LiveProcesses &live) {
    const QString needle = folded(text);
    return collect(live, [&](const ProcessSummary &s) { return folded(s.name).contains(needle); });
}

ProcessLookupStatus byPlainText(const QString &raw, const LiveProcesses &live, const PathPresence &presence) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        return collected({});
    }
    if (text.endsWith(QStringLiteral("qlmsnapshot")) && presence.exists) {
        ProcessLookupStatus status;
        status.kind = ProcessLookupStatus::Kind::openSnapshot;
        status.url = QUrl::fromLocalFile(presence.absolutePath);
        return status;
    }
    // An existing file settles the meaning: if no process matches the path, the text is not tried
    // as a pid or name.
    if (presence.exists) {
        return byExecutablePath(text, live);
    }
    // A number is taken as a pid even when some process has that number as its name.
    if (const std::optional<int32_t> pid = decimalPid(text)) {
        return byPid(*pid, std::nullopt, live);
    }
    const QString name = folded(text);
    ProcessLookupStatus exact = collect(live, [&](const ProcessSummary &s) { return folded(s.name) == name; });
    // Exact names win: with "cat" and "catalog" running, "cat" finds just the first, while "cata"
    // falls through to the substring search.
    if (exact.kind != ProcessLookupStatus::Kind::notFound) {
        return exact;
    }
    return byNameContaining(text, live);
}

}  // namespace

bool needsPathPresence(const ProcessLookupQuery &query) {
    return query.kind == ProcessLookupQuery::Kind::plainText && !query.text.trimmed().isEmpty();
}

PathPresence pathPresence(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    const QFileInfo file(trimmed);
    return file.exists() ? PathPresence{true, file.absoluteFilePath()} : PathPresence{};
}

ProcessLookupStatus resolve(const ProcessLookupQuery &query, const LiveProcesses &live, bool helperReachable) {
    return resolve(query, live, helperReachable,
                   needsPathPresence(query) ? pathPresence(query.text) : PathPresence{});
}

ProcessLookupStatus resolve(const ProcessLookupQuery &query, const LiveProcesses &live, bool /*helperReachable*/,
                            const PathPresence &presence) {
    switch (query.kind) {
    case ProcessLookupQuery::Kind::pid: return byPid(query.pid, query.startTimeUnixMs, live);
    case ProcessLookupQuery::Kind::name:
        // An empty name is contained in every name: it names nothing in particular.
        return query.text.isEmpty() ? collected({}) : byNameContaining(query.text, live);
    case ProcessLookupQuery::Kind::executablePath: return byExecutablePath(query.text, live);
    case ProcessLookupQuery::Kind::bundleIdentifier: {
        const QString wanted = folded(query.text);
        return collect(live, [&](const ProcessSummary &s) {
            const std::optional<QString> id = ProcessBundleResolver::bundleIdentifier(s);
            // bundleIdentifier never returns an empty id, so an empty query matches nothing here.
            return id && folded(*id) == wanted;
        });
    }
    case ProcessLookupQuery::Kind::plainText: return byPlainText(query.text, live, presence);
    case ProcessLookupQuery::Kind::snapshotFile: {
        ProcessLookupStatus status;
        status.kind = ProcessLookupStatus::Kind::openSnapshot;
        status.url = query.url;
        return status;
    }
    }
    // Reached only when kind holds a value outside the enum.
    return collected({});
}

// The path test comes before the pid test, and a pid is written back in plain form: " +0042"
// becomes "pid:42". Other text is returned trimmed, without a prefix.
QString searchQuery(const QString &ambiguousText) {
    const QString text = ambiguousText.trimmed();
    if (text.startsWith(QLatin1Char('/')) || text.endsWith(QStringLiteral(".desktop"))) {
        return QStringLiteral("path:") + text;
    }
    if (text.isEmpty()) {
        return text;
    }
    if (const std::optional<int32_t> pid = decimalPid(text)) {
        return QStringLiteral("pid:") + QString::number(*pid);
    }
    return text;
}

// Another user's process counts as restricted only while the helper cannot be reached.
bool isRestricted(const ProcessSummary &summary, bool helperReachable, uint32_t effectiveUID) {
    return !helperReachable && summary.uid != effectiveUID;
}

}  // namespace ProcessLookupService
}  // namespace quillmoor::core
