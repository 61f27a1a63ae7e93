/*
 * Checks how a lookup request is resolved against a table of live processes, and how executable
 * paths are revealed and read from links. Requests by pid, name, path, desktop entry or free text
 * go through one resolver, and the tests compare the kind of answer and the set of pids found.
 * Free text is the layered case: it may turn out to be a number, a file on disk or a name, and
 * whether the file exists can be handed in from outside. Temporary files and a made-up proc folder
 * stand in for the real system.
 */
#include "Inspection/ProcessLookupService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Inspection/ProcessExecutableReveal.h"

namespace quillmoor::core {
namespace {

using Kind = ProcessLookupStatus::Kind;

// An omitted entry leaves the bundle path empty, as for a process that belongs to no desktop
// application.
ProcessSummary proc(int32_t pid, uint64_t start, const char *name, const char *path, const char *entry = "") {
    return ProcessSummary::make({.identity = {pid, start}, .uid = 1000, .name = QString::fromUtf8(name),
                                 .executablePath = QString::fromUtf8(path), .appBundlePath = QString::fromUtf8(entry)});
}

// The entries are chosen to collide: python3 is a prefix of python3.11, 200 and 201 share a folder
// and a desktop entry but not a name, and 301 has no path at all.
ProcessLookupService::LiveProcesses table() {
    ProcessLookupService::LiveProcesses live;
    for (const ProcessSummary &s :
         {proc(100, 1, "python3", "/usr/bin/python3"), proc(101, 1, "python3.11", "/usr/bin/python3.11"),
          proc(200, 5, "firefox", "/usr/lib/firefox/firefox", "/usr/share/applications/firefox.desktop"),
          proc(201, 5, "Web Content", "/usr/lib/firefox/firefox-bin", "/usr/share/applications/firefox.desktop"),
          proc(300, 9, "bash", "/usr/bin/bash"), proc(301, 9, "kworker/0:1", "")}) {
        // Keyed by pid and start time together, so a reused pid would be a different entry.
        live.emplace(s.identity, s);
    }
    return live;
}

// A set drops the order of the matches, so these tests do not fix the order in which they are
// returned.
std::set<int32_t> pids(const ProcessLookupStatus &status) {
    std::set<int32_t> out;
    for (const auto &m : status.matches) out.insert(m.identity.pid);
    return out;
}

TEST(ProcessLookupService, ResolvesEachKindOfRequest) {
    struct Case {
        const char *name;
        ProcessLookupQuery query;
        Kind kind;
        std::set<int32_t> found;
    };
    // Pid 100 started at 1, so asking for 100 with start 77 means that process has ended, while
    // 100 alone accepts whoever holds the pid now. Paths match whole components:
    // "/usr/lib/firefox/" covers both programs below it, but "/usr/bin/py" does not match python3.
    // Plain text "python3" stops at the exact name and leaves python3.11 out. "fire" finds only
    // 200, because 201 is named "Web Content" and its path is not searched. 99999999999 exceeds
    // 2147483647 and so cannot be a pid.
    const Case cases[] = {
        {"pid with its start time", ProcessLookupQuery::byPid(100, 1), Kind::found, {100}},
        {"pid whose start time is gone: reused", ProcessLookupQuery::byPid(100, 77), Kind::terminated, {}},
        {"pid alone finds the new process", ProcessLookupQuery::byPid(100), Kind::found, {100}},
        {"name part, any case", ProcessLookupQuery::byName(QStringLiteral("PYTHON")), Kind::multipleMatches, {100, 101}},
        {"empty name", ProcessLookupQuery::byName({}), Kind::notFound, {}},
        {"exact executable", ProcessLookupQuery::byExecutablePath(QStringLiteral(" /usr/bin/python3 ")), Kind::found, {100}},
        {"a folder finds what lies below it", ProcessLookupQuery::byExecutablePath(QStringLiteral("/usr/lib/firefox/")),
         Kind::multipleMatches, {200, 201}},
        {"a name prefix is no path", ProcessLookupQuery::byExecutablePath(QStringLiteral("/usr/bin/py")), Kind::notFound, {}},
        {"the root names nothing", ProcessLookupQuery::byExecutablePath(QStringLiteral("/")), Kind::notFound, {}},
        {"a blank path names nothing", ProcessLookupQuery::byExecutablePath(QStringLiteral("   ")), Kind::notFound, {}},
        {"a desktop entry finds its application",
         ProcessLookupQuery::byExecutablePath(QStringLiteral("/usr/share/applications/firefox.desktop")),
         Kind::multipleMatches, {200, 201}},
        {"desktop-file id, any case", ProcessLookupQuery::byBundleIdentifier(QStringLiteral("FireFox")),
         Kind::multipleMatches, {200, 201}},
        {"plain number with blanks", ProcessLookupQuery::byPlainText(QStringLiteral(" 300 ")), Kind::found, {300}},
        {"number beyond 32 bits is a name", ProcessLookupQuery::byPlainText(QStringLiteral("99999999999")), Kind::notFound, {}},
        {"exact name wins over containment", ProcessLookupQuery::byPlainText(QStringLiteral("python3")), Kind::found, {100}},
        {"containment without an exact name", ProcessLookupQuery::byPlainText(QStringLiteral("fire")), Kind::found, {200}},
        {"blank text", ProcessLookupQuery::byPlainText(QStringLiteral("  ")), Kind::notFound, {}},
        {"missing snapshot falls through to names", ProcessLookupQuery::byPlainText(QStringLiteral("/nope/x.qlmsnapshot")),
         Kind::notFound, {}},
    };
    const auto live = table();
    for (const Case &c : cases) {
        const ProcessLookupStatus status = ProcessLookupService::resolve(c.query, live, false);
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(pids(status), c.found) << c.name;
    }
    // The answer carries the identity that was asked for, although no live process has start time
    // 77.
    EXPECT_EQ(ProcessLookupService::resolve(ProcessLookupQuery::byPid(100, 77), live, true).identity,
              (ProcessIdentity{100, 77}));
}

TEST(ProcessLookupService, FilesOnDiskOpenSnapshotsOrNameExecutables) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString snapshot = dir.filePath(QStringLiteral("tree.qlmsnapshot"));
    const QString tool = dir.filePath(QStringLiteral("tool"));
    // Opening for writing creates empty files. Their existence and name are enough for the lookup,
    // which does not need valid snapshot contents.
    for (const QString &path : {snapshot, tool}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ProcessLookupService::LiveProcesses live = table();
    const ProcessSummary mine = proc(400, 3, "tool", tool.toUtf8().constData());
    live.emplace(mine.identity, mine);
    const auto opened = ProcessLookupService::resolve(ProcessLookupQuery::byPlainText(QStringLiteral(" ") + snapshot), live, false);
    EXPECT_EQ(opened.kind, Kind::openSnapshot);
    EXPECT_EQ(opened.url, QUrl::fromLocalFile(snapshot));
    // A plain text that names an existing file without the snapshot suffix is treated as an
    // executable path and finds the process run from it.
    EXPECT_EQ(pids(ProcessLookupService::resolve(ProcessLookupQuery::byPlainText(tool), live, false)), std::set<int32_t>{400});
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/x/y.qlmsnapshot"));
    // A request made for a snapshot file hands its address back even though this file does not
    // exist. Presence matters only when plain text has to be interpreted.
    EXPECT_EQ(ProcessLookupService::resolve(ProcessLookupQuery::bySnapshotFile(url), live, false).url, url);

    // The presence asked beforehand (on a worker) is what counts; only a plain text needs one.
    using Presence = ProcessLookupService::PathPresence;
    // Blanks and line ends around the text are trimmed, and the trimmed path is returned with the
    // answer.
    EXPECT_EQ(ProcessLookupService::pathPresence(QStringLiteral(" ") + tool + QStringLiteral("\n")), (Presence{true, tool}));
    EXPECT_EQ(ProcessLookupService::pathPresence(dir.filePath(QStringLiteral("gone"))), Presence{});
    // The snapshot does exist on disk. An empty presence passed in must win over that, which shows
    // that the resolver does not look for itself.
    const auto unseen = ProcessLookupService::resolve(ProcessLookupQuery::byPlainText(snapshot), live, false, Presence{});
    EXPECT_EQ(unseen.kind, Kind::notFound);
    // Process 400 is named "tool", yet it must not be found: once the path is said to exist, the
    // lookup does not fall back to names.
    const auto seen = ProcessLookupService::resolve(ProcessLookupQuery::byPlainText(QStringLiteral("/elsewhere/tool")), live,
                                                    false, Presence{true, QStringLiteral("/elsewhere/tool")});
    EXPECT_EQ(seen.kind, Kind::notFound);  // a file that exists names the processes run from it: none here
    EXPECT_TRUE(ProcessLookupService::needsPathPresence(ProcessLookupQuery::byPlainText(QStringLiteral("x"))));
    EXPECT_FALSE(ProcessLookupService::needsPathPresence(ProcessLookupQuery::byPlainText(QStringLiteral(" "))));
    // A request by executable path is compared with the table only, so nobody has to touch the
    // disk for it.
    EXPECT_FALSE(ProcessLookupService::needsPathPresence(ProcessLookupQuery::byExecutablePath(tool)));
}

TEST(ProcessLookupService, SearchQueriesAndRestriction) {
    struct Case {
        const char *in, *out;
    };
    // Text becomes a prefixed query when its form is clear. "+0042" loses its sign and zeros and
    // becomes pid 42, "-7" stays a negative pid, and a desktop file name counts as a path even
    // without a slash. A number too large for a pid stays plain text.
    for (const Case &c : {Case{"  /usr/bin/bash ", "path:/usr/bin/bash"}, Case{"+0042", "pid:42"}, Case{"-7", "pid:-7"},
                          Case{"firefox.desktop", "path:firefox.desktop"}, Case{"   ", ""}, Case{" bash ", "bash"},
                          Case{"99999999999", "99999999999"}}) {
        EXPECT_EQ(ProcessLookupService::searchQuery(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    const ProcessSummary root = ProcessSummary::make({.identity = {1, 1}, .uid = 0});
    // A process of uid 0 is restricted for uid 1000, and either the second argument or being uid 0
    // oneself lifts that.
    EXPECT_TRUE(ProcessLookupService::isRestricted(root, false, 1000));
    EXPECT_FALSE(ProcessLookupService::isRestricted(root, true, 1000));
    EXPECT_FALSE(ProcessLookupService::isRestricted(root, false, 0));
}

TEST(ProcessExecutablePaths, RevealAndKernelLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only a file known to be there is revealed: not one found missing, nor one not looked at yet.
    const ProcessExecutableReveal::FilePresence present = [](const QString &path) -> std::optional<bool> {
        if (path == QLatin1String("/opt/prog")) return true;
        if (path == QLatin1String("/nonexistent/prog")) return false;
        return std::nullopt;
    };
    // The fake presence knows only the exact text "/opt/prog", so this passes only if the leading
    // blanks are removed before the question is asked.
    EXPECT_EQ(ProcessExecutableReveal::revealPath(proc(5, 1, "prog", "  /opt/prog"), present), QStringLiteral("/opt/prog"));
    EXPECT_EQ(ProcessExecutableReveal::revealPath(proc(5, 1, "prog", "   "), present), std::nullopt);
    EXPECT_EQ(ProcessExecutableReveal::revealPath(proc(5, 1, "prog", "/nonexistent/prog"), present), std::nullopt);
    // The presence of this path is unknown, and unknown must count as not there.
    EXPECT_EQ(ProcessExecutableReveal::revealPath(proc(5, 1, "prog", "/mnt/hung/prog"), present), std::nullopt);

    // A fake /proc: one live link, one to a deleted file, one missing.
    const QString root = dir.filePath(QStringLiteral("proc"));
    for (const char *pid : {"10", "11", "12"}) QDir().mkpath(root + QLatin1Char('/') + QLatin1String(pid));
    // The link targets need not exist, since only the text of the link is read.
    QFile::link(QStringLiteral("/usr/bin/editor"), root + QStringLiteral("/10/exe"));
    QFile::link(QStringLiteral("/tmp/old (deleted)"), root + QStringLiteral("/11/exe"));
    EXPECT_EQ(ProcessExecutablePath::resolve(10, root), QStringLiteral("/usr/bin/editor"));
    // Linux appends " (deleted)" to the link when the running file has been removed. The mark is
    // cut off so that the plain path remains.
    EXPECT_EQ(ProcessExecutablePath::resolve(11, root), QStringLiteral("/tmp/old"));
    // Pid 12 has a folder but no exe link, and pid 0 has neither. Both give no path rather than an
    // empty one.
    EXPECT_EQ(ProcessExecutablePath::resolve(12, root), std::nullopt);
    EXPECT_EQ(ProcessExecutablePath::resolve(0, root), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::core
