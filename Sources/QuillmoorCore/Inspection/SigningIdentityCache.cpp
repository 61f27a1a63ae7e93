#include "Inspection/SigningIdentityCache.h"

#include <QFile>
#include <QThreadPool>

#include <sys/stat.h>

#include "Inspection/CodeSigningReader.h"

namespace quillmoor::core {

SigningIdentityCache::SigningIdentityCache(Reader reader, Scheduler scheduler, std::size_t capacity)
    : reader_(std::move(reader)), scheduler_(std::move(scheduler)), capacity_(capacity) {}

SigningIdentityCache &SigningIdentityCache::shared() {
    static SigningIdentityCache cache(
        [](const QString &path) { return ProcessSigningSummary::signingIdentity(path); },
        [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
    return cache;
}

std::optional<SigningIdentityCache::Key> SigningIdentityCache::keyOf(const QString &path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return Key{st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool SigningIdentityCache::isPending(const QString &executablePath) {
    const std::optional<Key> key = keyOf(executablePath.trimmed());
    if (!key) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return pending_.contains(*key);
}

std::optional<QString> SigningIdentityCache::signingIdentity(const QString &executablePath) {
    const QString path = executablePath.trimmed();
    const std::optional<Key> key = keyOf(path);
    if (!key) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(mutex_);
        if (const auto it = known_.find(*key); it != known_.end()) {
            return it->second;
        }
        if (!pending_.insert(*key).second) {
            return std::nullopt;
        }
    }
    scheduler_([this, path, key = *key] {
        std::optional<QString> identity = reader_(path);
        std::lock_guard lock(mutex_);
        pending_.erase(key);
        if (known_.size() >= capacity_) {
            known_.clear();  // a menu asks about a handful of files; starting over is cheap
        }
        known_.insert_or_assign(key, std::move(identity));
    });
    return std::nullopt;
}

}  // namespace quillmoor::core
