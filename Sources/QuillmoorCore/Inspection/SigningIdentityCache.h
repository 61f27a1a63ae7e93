// Signing identities of executables for menu validation. The caller's thread never touches the file: a
// question is answered from what a worker last found, and a worker looks again (a stat) when that is older
// than the recheck interval, reading the identity again only when the file's (device, inode, mtime)
// changed. The package database is never read on the GUI thread, and a file on a hung mount leaves its
// answer "not known yet" without holding up the caller or other files.
//
// A running process is asked about by its identity: its answer is about the file it runs (through its exe
// link), which a package is credited with only when it is the file installed at its path, so a file bound
// over a packaged path in a mount namespace of its own is credited to no package. A look the file did not
// answer in time stores nothing: a later ask, one recheck interval on, looks again.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "Inspection/CodeSigningReader.h"
#include "Inspection/ProcessStartTimeReader.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

class SigningIdentityCache {
public:
    // The identity of the file at `path` (pid 0: as this program sees it; else the file process `pid` runs,
    // known by that path). A file that did not answer in time gives `Lookup::unanswered()`.
    using Reader = std::function<ProcessSigningSummary::Lookup(const QString &path, int32_t pid)>;
    // Runs a job about one file (the lane: its path) off the caller's thread.
    using Scheduler = std::function<void(const QString &path, std::function<void()> job)>;
    // Monotonic nanoseconds.
    using Now = std::function<uint64_t()>;
    using FileKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t>;  // device, inode, mtime s, mtime ns
    // What is at a path: nothing when there is no regular file. Runs on the scheduler's threads only.
    using KeyReader = std::function<std::optional<FileKey>(const QString &path)>;
    // What a process runs: nothing when the identity no longer names a live process or its file cannot
    // be looked at. Runs on the scheduler's threads only.
    using ProcessKeyReader = std::function<std::optional<FileKey>(const ProcessIdentity &process)>;

    static constexpr uint64_t kRecheckAfterNs = 2'000'000'000u;

    static std::optional<FileKey> statKey(const QString &path);
    // The file below `procRoot`/PID/exe as the kernel last knew it (its file system is not asked), for a
    // process that `startTimes` says is still the one named.
    static ProcessKeyReader runningFileKeys(QString procRoot = QStringLiteral("/proc"),
                                            ProcessStartTimeReader startTimes = ProcessStartTime::readLive);

    SigningIdentityCache(Reader reader, Scheduler scheduler, Now now, KeyReader keyReader = statKey,
                         ProcessKeyReader processKeyReader = runningFileKeys(), std::size_t capacity = 512);

    // The identity of the file as last found; nothing when there is none, no file, or it is not known yet.
    std::optional<QString> signingIdentity(const QString &executablePath);
    // The same for the file the process runs.
    std::optional<QString> signingIdentity(const ProcessIdentity &process, const QString &executablePath);
    // Whether the identity is still to come (asked for, not answered yet).
    bool isPending(const QString &executablePath);
    bool isPending(const ProcessIdentity &process, const QString &executablePath);
    // Whether a regular file was there when last looked; nothing while not known yet.
    std::optional<bool> isFilePresent(const QString &executablePath);

    // Told on the worker's thread each time a look has stored what it found, with the path looked at.
    using AnswerListener = std::function<void(const QString &path)>;
    void setAnswerListener(AnswerListener listener);

    // Over the package database, on the file worker.
    static SigningIdentityCache &shared();


private:
    // What a question is about: the file at a path (no process), or the file a process runs.
    struct Subject {
        QString path;
        int32_t pid = 0;
        uint64_t startTimeUnixMs = 0;

        bool operator<(const Subject &other) const {
            return std::tie(path, pid, startTimeUnixMs) < std::tie(other.path, other.pid, other.startTimeUnixMs);
        }
    };
    struct Entry {
        bool looked = false;          // the worker has looked at the path at least once
        std::optional<FileKey> key;   // what it found there
        bool identityKnown = false;   // `identity` belongs to `key`
        std::optional<QString> identity;
        bool inFlight = false;
        uint64_t lookedAt = 0;
    };

    static Subject subjectOf(const QString &executablePath, const ProcessIdentity *process);
    std::optional<QString> identityOf(const Subject &subject);
    bool isPending(const Subject &subject);
    // Called with the lock held: the subject's entry, with a look scheduled when due.
    Entry &entryFor(const Subject &subject, std::unique_lock<std::mutex> &lock);
    std::optional<FileKey> keyOf(const Subject &subject) const;
    void look(const Subject &subject);
    void answered(const QString &path);

    Reader reader_;
    Scheduler scheduler_;
    Now now_;
    KeyReader keyReader_;
    ProcessKeyReader processKeyReader_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::map<Subject, Entry> entries_;
    AnswerListener listener_;
};

}  // namespace quillmoor::core
