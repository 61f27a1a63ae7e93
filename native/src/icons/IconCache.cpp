// A failed application is not tried again for the life of the cache: a broken entry costs one attempt.
#include "icons/IconCache.h"

#include <pthread.h>
#include <system_error>

namespace quillmoor::native {

IconCache::IconCache(std::unique_ptr<IconRenderer> renderer, std::chrono::nanoseconds pauseBetweenIcons)
    : renderer_(std::move(renderer)), pause_(pauseBetweenIcons) {
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // Without a worker the cache still stamps what exists (nothing): records simply carry no icon.
    }
}

IconCache::~IconCache() { shutdown(); }

void IconCache::stamp(std::vector<ProcessRecord> &records) {
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        for (ProcessRecord &record : records) {
            const std::string &path = record.app_bundle_path;
            if (path.empty()) continue;
            if (auto it = ready_.find(path); it != ready_.end()) {
                record.icon_uri = it->second;
            } else if (!failed_.contains(path) && pending_.insert(path).second) {
                queue_.push_back(path);
                queued = true;
            }
        }
    }
    if (queued) wake_.notify_one();
}

void IconCache::shutdown() {
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    wake_.notify_all();
    std::lock_guard joinLock(joinMutex_);
    if (worker_.joinable()) worker_.join();
}

bool IconCache::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return settled_.wait_for(lock, timeout, [this] { return (queue_.empty() && !busy_) || shutdown_; });
}

void IconCache::run() {
    ::pthread_setname_np(::pthread_self(), kWorkerName);
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return shutdown_ || !queue_.empty(); });
        if (shutdown_) break;
        std::string path = std::move(queue_.back());
        queue_.pop_back();
        pending_.erase(path);
        busy_ = true;
        lock.unlock();

        std::optional<std::string> uri;
        try {
            uri = renderer_->render(path);
        } catch (const std::exception &) {
            // A rendering that throws (out of memory) counts as failed, like any other.
        }

        lock.lock();
        if (uri) {
            ready_[path] = std::move(*uri);
        } else {
            failed_.insert(path);
        }
        busy_ = false;
        settled_.notify_all();
        // The pause paces the work without delaying shutdown.
        if (pause_.count() > 0) wake_.wait_for(lock, pause_, [this] { return shutdown_; });
    }
    busy_ = false;
    settled_.notify_all();
}

}  // namespace quillmoor::native
