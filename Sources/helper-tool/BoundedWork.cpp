#include "BoundedWork.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include "Helper/HelperConstants.h"

namespace quillmoor::helper {

BoundedWorkLimits BoundedWorkLimits::standard() {
    using C = core::HelperConstants;
    return {std::chrono::milliseconds(C::requestDeadlineMs), C::maxUnfinishedWork, C::rootOnlyWork, C::maxUnfinishedWorkPerUid};
}

struct BoundedWork::Shared {
    std::mutex lock;
    int unfinished = 0;
    std::map<uint32_t, int> byUid;

    void release(uint32_t uid) {
        std::lock_guard guard(lock);
        --unfinished;
        const auto it = byUid.find(uid);
        if (it != byUid.end() && --it->second <= 0) byUid.erase(it);
    }
};

namespace {

struct Job {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

}  // namespace

BoundedWork::BoundedWork(BoundedWorkLimits limits) : limits_(limits), shared_(std::make_shared<Shared>()) {}

BoundedWork::Status BoundedWork::start(uint32_t uid, const std::shared_ptr<WorkClaim> &claim,
                                       std::function<void()> work) {
    const bool root = uid == 0;
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->unfinished >= (root ? limits_.total : limits_.total - limits_.rootOnly)) return Status::busy;
        int &held = shared_->byUid[uid];
        if (!root && held >= limits_.perUid) return Status::busy;
        ++held;
        ++shared_->unfinished;
    }
    auto job = std::make_shared<Job>();
    try {
        // The worker owns what it needs: it may outlive this call, the connection and its thread.
        std::thread([shared = shared_, job, uid, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // Nothing to hand back; the caller reads the missing value as a failure.
            }
            {
                std::lock_guard guard(job->lock);
                job->done = true;
            }
            job->finished.notify_all();
            shared->release(uid);
        }).detach();
    } catch (const std::system_error &) {
        shared_->release(uid);
        return Status::busy;
    }
    std::unique_lock wait(job->lock);
    if (job->finished.wait_for(wait, limits_.deadline, [&] { return job->done; }) || !claim->abandon()) {
        // Done, or committed to an act just before the deadline: that act's outcome is the answer.
        job->finished.wait(wait, [&] { return job->done; });
        return Status::done;
    }
    return Status::timedOut;
}

}  // namespace quillmoor::helper
