#include "BoundedWork.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include "Helper/HelperConstants.h"

namespace quillmoor::helper {

BoundedWorkLimits BoundedWorkLimits::standard() {
    using C = core::HelperConstants;
    return {std::chrono::milliseconds(C::requestDeadlineMs), C::maxUnfinishedWork, C::rootOnlyWork, C::maxUnfinishedWorkPerUser,
            C::maxUnfinishedWorkPerTarget};
}

namespace {

struct Job {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    // Under the shared lock: the worker has returned; it was left behind at its deadline.
    bool returned = false;
    bool leftBehind = false;
};

}  // namespace

struct BoundedWork::Shared {
    std::mutex lock;
    int unfinished = 0;
    std::map<int64_t, int> byUser;  // unknown users together under -1
    std::map<WorkTarget, int> leftBehind;  // workers that outlived their deadline, by what they were about

    void release(int64_t user, WorkTarget target, Job *job) {
        std::lock_guard guard(lock);
        --unfinished;
        if (const auto it = byUser.find(user); it != byUser.end() && --it->second <= 0) byUser.erase(it);
        if (job == nullptr) return;
        job->returned = true;
        if (const auto it = leftBehind.find(target); job->leftBehind && it != leftBehind.end() && --it->second <= 0) {
            leftBehind.erase(it);
        }
    }
    void leaveBehind(WorkTarget target, Job &job) {
        std::lock_guard guard(lock);
        if (job.returned) return;
        job.leftBehind = true;
        ++leftBehind[target];
    }
};

BoundedWork::BoundedWork(BoundedWorkLimits limits) : limits_(limits), shared_(std::make_shared<Shared>()) {}

BoundedWork::Status BoundedWork::start(std::optional<uint32_t> user, WorkTarget target,
                                       const std::shared_ptr<WorkClaim> &claim, std::function<void()> work) {
    const bool root = user == std::optional<uint32_t>(0);
    const int64_t key = user ? static_cast<int64_t>(*user) : -1;
    {
        std::lock_guard guard(shared_->lock);
        // Workers left behind on one process (its files hang, say) bar further requests about it, before
        // they can take the asker's share or everyone's. Requests still within their time do not count:
        // the inspector asks several things of one process at once.
        const auto aboutTarget = shared_->leftBehind.find(target);
        if (aboutTarget != shared_->leftBehind.end() && aboutTarget->second >= limits_.perTarget) return Status::targetBusy;
        if (shared_->unfinished >= (root ? limits_.total : limits_.total - limits_.rootOnly)) return Status::busy;
        const auto held = shared_->byUser.find(key);
        if (!root && held != shared_->byUser.end() && held->second >= limits_.perUser) return Status::busy;
        ++shared_->byUser[key];
        ++shared_->unfinished;
    }
    auto job = std::make_shared<Job>();
    try {
        // The worker owns what it needs: it may outlive this call, the connection and its thread.
        std::thread([shared = shared_, job, key, target, work = std::move(work)] {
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
            shared->release(key, target, job.get());
        }).detach();
    } catch (const std::system_error &) {
        shared_->release(key, target, nullptr);
        return Status::busy;
    }
    std::unique_lock wait(job->lock);
    if (job->finished.wait_for(wait, limits_.deadline, [&] { return job->done; }) || !claim->abandon()) {
        // Done, or committed to an act just before the deadline: that act's outcome is the answer.
        job->finished.wait(wait, [&] { return job->done; });
        return Status::done;
    }
    wait.unlock();
    shared_->leaveBehind(target, *job);
    return Status::timedOut;
}

}  // namespace quillmoor::helper
