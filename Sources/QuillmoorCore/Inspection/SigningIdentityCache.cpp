/*
 * Remembers, for each file or running process, whether the file is there and what its signing
 * identity is. Callers get what is known at once; entryFor hands a look to the scheduler when the
 * entry is new or due for a recheck. The look reads a file key first and calls the slow reader
 * only when the key changed or no identity is known, then tells the listener. One mutex guards the
 * entries and the listener, and it is released around file access, the scheduler and the listener
 * call.
 */
#include "Inspection/SigningIdentityCache.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>

#include "Inspection/CodeSigningReader.h"
#include "Support/FileJobs.h"

namespace quillmoor::core {

SigningIdentityCache::SigningIdentityCache(Reader reader, Scheduler scheduler, Now now, KeyReader keyReader,
                                           ProcessKeyReader processKeyReader, std::size_t capacity)
    : reader_(std::move(reader)),
      scheduler_(std::move(scheduler)),
      now_(std::move(now)),
      keyReader_(std::move(keyReader)),
      processKeyReader_(std::move(processKeyReader)),
      capacity_(capacity) {}

SigningIdentityCache &SigningIdentityCache::shared() {
    // Never destroyed: a look may still be under way when the program exits.
    static auto *cache = new SigningIdentityCache(
        [](const QString &path, int32_t pid) { return ProcessSigningSummary::lookUp(path, pid); },
        [](const QString &path, std::function<void()> job) { FileJobs::post(path, std::move(job)); },
        [] {
            // A steady clock, so setting the system time does not stretch or shorten the recheck
            // interval.
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        });
    return *cache;
}

// Follows symbolic links; a folder, a device or a failed stat gives no key, which the cache takes
// as no file.
std::optional<SigningIdentityCache::FileKey> SigningIdentityCache::statKey(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Device and inode tell a replaced file from the old one; the modification time tells one
    // rewritten in place.
    return FileKey{st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

SigningIdentityCache::ProcessKeyReader SigningIdentityCache::runningFileKeys(QString procRoot,
                                                                       ProcessStartTimeReader startTimes) {
    return [procRoot = std::move(procRoot), startTimes = std::move(startTimes)](
               const ProcessIdentity &process) -> std::optional<FileKey> {
        // The start time is compared first, so that a reused pid does not yield another process's
        // file.
        if (process.pid <= 0 || !ProcessStartTime::stillNames(startTimes, process)) {
            return std::nullopt;
        }
        // Nothing is synchronised: the file's own file system, which may have stopped answering, is not asked.
        const QByteArray exe = QFile::encodeName(procRoot + QLatin1Char('/') + QString::number(process.pid) +
                                                 QStringLiteral("/exe"));
        struct statx st {};
        if (::statx(AT_FDCWD, exe.constData(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_INO | STATX_MTIME, &st) != 0 ||
            !S_ISREG(st.stx_mode)) {
            return std::nullopt;
        }
        return FileKey{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, st.stx_mtime.tv_sec,
                       st.stx_mtime.tv_nsec};
    };
}

// With a process, the subject also carries pid and start time, and keyOf then looks at the file
// that process runs instead of the one at the path.
SigningIdentityCache::Subject SigningIdentityCache::subjectOf(const QString &executablePath,
                                                              const ProcessIdentity *process) {
    Subject subject{executablePath.trimmed()};
    if (process) {
        subject.pid = process->pid;
        subject.startTimeUnixMs = process->startTimeUnixMs;
    }
    return subject;
}

// Call with the lock held. It is released while the scheduler runs and held again on return, and
// the reference may be used only until the caller lets go of it.
SigningIdentityCache::Entry &SigningIdentityCache::entryFor(const Subject &subject, std::unique_lock<std::mutex> &lock) {
    auto it = entries_.find(subject);
    if (it == entries_.end()) {
        // Entries with a look under way survive, so the map can grow past capacity_ while many are
        // in flight.
        if (entries_.size() >= capacity_) {
            // A menu asks about a handful of files; starting over is cheap. Looks under way keep theirs.
            std::erase_if(entries_, [](const auto &item) { return !item.second.inFlight; });
        }
        it = entries_.emplace(subject, Entry{}).first;
    }
    Entry &entry = it->second;
    if (!entry.inFlight && (!entry.looked || now_() - entry.lookedAt >= kRecheckAfterNs)) {
        // Set before the lock is released, so a second caller does not schedule the same look.
        entry.inFlight = true;
        // look takes the same mutex: a scheduler that runs the job at once would deadlock if it
        // were still held.
        lock.unlock();
        scheduler_(subject.path, [this, subject] { look(subject); });
        lock.lock();
    }
    // Looked up anew, because another thread may have dropped the entry while the lock was free.
    return entries_[subject];
}

std::optional<SigningIdentityCache::FileKey> SigningIdentityCache::keyOf(const Subject &subject) const {
    if (subject.pid > 0) {
        return processKeyReader_(ProcessIdentity{subject.pid, subject.startTimeUnixMs});
    }
    return keyReader_(subject.path);
}

void SigningIdentityCache::look(const Subject &subject) {
    // Reading the key may touch the disk, so it happens before the lock is taken.
    const std::optional<FileKey> key = keyOf(subject);
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        Entry &entry = entries_[subject];
        entry.looked = true;
        entry.lookedAt = now_();
        // A changed key drops the old identity at once, so it is not shown for the new file while
        // the reader runs. With the same key and a known identity, the reader is skipped.
        if (entry.key != key || !entry.identityKnown) {
            entry.key = key;
            entry.identity.reset();
            entry.identityKnown = !key;  // no file, no identity
        }
        known = entry.identityKnown;
        // Otherwise the entry stays in flight until the reader returns, which keeps a second look
        // from starting.
        if (known) entry.inFlight = false;
    }
    if (!known) {
        ProcessSigningSummary::Lookup found = reader_(subject.path, subject.pid);
        // Read by pid: the answer is the process's only while the pid still names it, running that file.
        const bool sameFile = subject.pid <= 0 || keyOf(subject) == key;
        std::lock_guard lock(mutex_);
        Entry &entry = entries_[subject];
        entry.inFlight = false;
        if (!found.answered || !sameFile) {
            // No answer, so nothing to store or tell. The next look comes with an ask one recheck interval
            // from now: a file that never answers is not asked over and over.
            entry.lookedAt = now_();
            return;
        }
        if (entry.key == key) {
            entry.identity = std::move(found.identity);
            entry.identityKnown = true;
        }
    }
    // Also reached when a recheck found nothing new, so the listener may be told of an unchanged
    // answer.
    answered(subject.path);
}

void SigningIdentityCache::setAnswerListener(AnswerListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void SigningIdentityCache::answered(const QString &path) {
    // The listener is copied under the lock and called after it, so it can ask the cache again
    // without a deadlock.
    AnswerListener listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener(path);
}

std::optional<QString> SigningIdentityCache::signingIdentity(const QString &executablePath) {
    return identityOf(subjectOf(executablePath, nullptr));
}

std::optional<QString> SigningIdentityCache::signingIdentity(const ProcessIdentity &process,
                                                             const QString &executablePath) {
    return identityOf(subjectOf(executablePath, &process));
}

std::optional<QString> SigningIdentityCache::identityOf(const Subject &subject) {
    if (subject.path.isEmpty()) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    const Entry &entry = entryFor(subject, lock);
    // During a recheck of an unchanged file this still gives the last known identity. An empty
    // answer can mean either not known yet or no identity; isPending tells them apart.
    return entry.identityKnown ? entry.identity : std::nullopt;
}

bool SigningIdentityCache::isPending(const QString &executablePath) {
    return isPending(subjectOf(executablePath, nullptr));
}

bool SigningIdentityCache::isPending(const ProcessIdentity &process, const QString &executablePath) {
    return isPending(subjectOf(executablePath, &process));
}

// Only reads the entry and starts no look. A subject that was never asked about is not pending;
// one whose look brought no answer stays pending.
bool SigningIdentityCache::isPending(const Subject &subject) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(subject);
    return it != entries_.end() && !it->second.identityKnown;
}

std::optional<bool> SigningIdentityCache::isFilePresent(const QString &executablePath) {
    const Subject subject = subjectOf(executablePath, nullptr);
    if (subject.path.isEmpty()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    const Entry &entry = entryFor(subject, lock);
    // Presence is known as soon as the key was read, before the slower identity reader has
    // finished.
    return entry.looked ? std::optional<bool>(entry.key.has_value()) : std::nullopt;
}

}  // namespace quillmoor::core
