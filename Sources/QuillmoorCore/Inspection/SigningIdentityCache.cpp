#include "Inspection/SigningIdentityCache.h"

#include <QFile>

#include <sys/stat.h>

#include <chrono>

#include "Inspection/CodeSigningReader.h"
#include "Support/FileJobs.h"

namespace quillmoor::core {

SigningIdentityCache::SigningIdentityCache(Reader reader, Scheduler scheduler, Now now, KeyReader keyReader,
                                           std::size_t capacity)
    : reader_(std::move(reader)),
      scheduler_(std::move(scheduler)),
      now_(std::move(now)),
      keyReader_(std::move(keyReader)),
      capacity_(capacity) {}

SigningIdentityCache &SigningIdentityCache::shared() {
    // Never destroyed: a look may still be under way when the program exits.
    static auto *cache = new SigningIdentityCache(
        [](const QString &path) { return ProcessSigningSummary::signingIdentity(path); },
        [](const QString &path, std::function<void()> job) { FileJobs::post(path, std::move(job)); },
        [] {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        });
    return *cache;
}

std::optional<SigningIdentityCache::FileKey> SigningIdentityCache::statKey(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileKey{st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

SigningIdentityCache::Entry &SigningIdentityCache::entryFor(const QString &path, std::unique_lock<std::mutex> &lock) {
    auto it = entries_.find(path);
    if (it == entries_.end()) {
        if (entries_.size() >= capacity_) {
            // A menu asks about a handful of files; starting over is cheap. Looks under way keep theirs.
            std::erase_if(entries_, [](const auto &item) { return !item.second.inFlight; });
        }
        it = entries_.emplace(path, Entry{}).first;
    }
    Entry &entry = it->second;
    if (!entry.inFlight && (!entry.looked || now_() - entry.lookedAt >= kRecheckAfterNs)) {
        entry.inFlight = true;
        lock.unlock();
        scheduler_(path, [this, path] { look(path); });
        lock.lock();
    }
    return entries_[path];
}

void SigningIdentityCache::look(const QString &path) {
    const std::optional<FileKey> key = keyReader_(path);
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        Entry &entry = entries_[path];
        entry.looked = true;
        entry.lookedAt = now_();
        if (entry.key != key || !entry.identityKnown) {
            entry.key = key;
            entry.identity.reset();
            entry.identityKnown = !key;  // no file, no identity
        }
        known = entry.identityKnown;
        if (known) entry.inFlight = false;
    }
    if (!known) {
        std::optional<QString> identity = reader_(path);
        std::lock_guard lock(mutex_);
        Entry &entry = entries_[path];
        entry.inFlight = false;
        if (entry.key == key) {
            entry.identity = std::move(identity);
            entry.identityKnown = true;
        }
    }
    answered(path);
}

void SigningIdentityCache::setAnswerListener(AnswerListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void SigningIdentityCache::answered(const QString &path) {
    AnswerListener listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener(path);
}

std::optional<QString> SigningIdentityCache::signingIdentity(const QString &executablePath) {
    const QString path = executablePath.trimmed();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    const Entry &entry = entryFor(path, lock);
    return entry.identityKnown ? entry.identity : std::nullopt;
}

bool SigningIdentityCache::isPending(const QString &executablePath) {
    const QString path = executablePath.trimmed();
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    return it != entries_.end() && !it->second.identityKnown;
}

std::optional<bool> SigningIdentityCache::isFilePresent(const QString &executablePath) {
    const QString path = executablePath.trimmed();
    if (path.isEmpty()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    const Entry &entry = entryFor(path, lock);
    return entry.looked ? std::optional<bool>(entry.key.has_value()) : std::nullopt;
}

}  // namespace quillmoor::core
