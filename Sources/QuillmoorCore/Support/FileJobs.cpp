#include "Support/FileJobs.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Clock.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::core::FileJobs {

namespace {

// Writes queued or under way. Never destroyed, like the worker: a write may still end during exit.
struct Writes {
    std::mutex mutex;
    std::condition_variable ended;
    uint64_t pending = 0;
};

Writes &writes() {
    static Writes *const instance = new Writes;
    return *instance;
}

// Counts the write as ended however its job leaves: returning, throwing, or never run.
class PendingWrite {
public:
    PendingWrite() {
        const std::lock_guard lock(writes().mutex);
        ++writes().pending;
    }
    ~PendingWrite() {
        {
            const std::lock_guard lock(writes().mutex);
            --writes().pending;
        }
        writes().ended.notify_all();
    }
    PendingWrite(const PendingWrite &) = delete;
    PendingWrite &operator=(const PendingWrite &) = delete;
};

}  // namespace

void post(const QString &lane, std::function<void()> job) {
    // Separate from the engine's worker: a signing read waits on that one from inside a job of this one.
    // Four threads, one per lane at a time; a slow job never makes a lane refused or dropped (a write of
    // the preferences must not be lost), it only holds back its own lane. Never destroyed, so exit waits
    // for no job.
    static native::StallTolerantWorker *const worker = new native::StallTolerantWorker(
        native::SystemClock::instance(),
        native::StallTolerantWorker::Options{.stallAfterNs = UINT64_MAX, .maxThreads = 4, .maxStalledThreads = 0,
                                             .maxQueuedJobs = 0, .refuseStalledLanes = false});
    worker->post(lane.toStdString(), std::move(job));
}

void postWrite(const QString &lane, std::function<void()> job) {
    post(lane, [pending = std::make_shared<PendingWrite>(), job = std::move(job)]() mutable {
        const std::shared_ptr<PendingWrite> ended = std::move(pending);
        job();
    });
}

bool waitForWrites(std::chrono::milliseconds limit) {
    std::unique_lock lock(writes().mutex);
    return writes().ended.wait_for(lock, limit, [] { return writes().pending == 0; });
}

}  // namespace quillmoor::core::FileJobs
