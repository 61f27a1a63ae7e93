// Signing identities of executables for menu validation. The caller's thread never touches the file: a
// question is answered from what a worker last found, and a worker looks again (a stat) when that is older
// than the recheck interval, reading the identity again only when the file's (device, inode, mtime)
// changed. The package database is never read on the GUI thread, and a file on a hung mount leaves its
// answer "not known yet" without holding up the caller or other files.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace quillmoor::core {

class SigningIdentityCache {
public:
    using Reader = std::function<std::optional<QString>(const QString &executablePath)>;
    // Runs a job about one file (the lane: its path) off the caller's thread.
    using Scheduler = std::function<void(const QString &path, std::function<void()> job)>;
    // Monotonic nanoseconds.
    using Now = std::function<uint64_t()>;
    using FileKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t>;  // device, inode, mtime s, mtime ns
    // What is at a path: nothing when there is no regular file. Runs on the scheduler's threads only.
    using KeyReader = std::function<std::optional<FileKey>(const QString &path)>;

    static constexpr uint64_t kRecheckAfterNs = 2'000'000'000u;

    SigningIdentityCache(Reader reader, Scheduler scheduler, Now now, KeyReader keyReader = statKey,
                         std::size_t capacity = 512);

    // The identity of the file as last found; nothing when there is none, no file, or it is not known yet.
    std::optional<QString> signingIdentity(const QString &executablePath);
    // Whether the identity is still to come (asked for, not answered yet).
    bool isPending(const QString &executablePath);
    // Whether a regular file was there when last looked; nothing while not known yet.
    std::optional<bool> isFilePresent(const QString &executablePath);

    // Told on the worker's thread each time a look has stored what it found, with the path looked at.
    using AnswerListener = std::function<void(const QString &path)>;
    void setAnswerListener(AnswerListener listener);

    // Over the package database, on the file worker.
    static SigningIdentityCache &shared();

    static std::optional<FileKey> statKey(const QString &path);

private:
    struct Entry {
        bool looked = false;          // the worker has looked at the path at least once
        std::optional<FileKey> key;   // what it found there
        bool identityKnown = false;   // `identity` belongs to `key`
        std::optional<QString> identity;
        bool inFlight = false;
        uint64_t lookedAt = 0;
    };

    // Called with the lock held: the path's entry, with a look scheduled when due.
    Entry &entryFor(const QString &path, std::unique_lock<std::mutex> &lock);
    void look(const QString &path);
    void answered(const QString &path);

    Reader reader_;
    Scheduler scheduler_;
    Now now_;
    KeyReader keyReader_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::map<QString, Entry> entries_;
    AnswerListener listener_;
};

}  // namespace quillmoor::core
