#include "IdentityLanes.h"

#include "Helper/HelperConstants.h"

namespace quillmoor::helper {

IdentityLaneLimits IdentityLaneLimits::standard() {
    // A user is served at most their share of connections at once; a lane holds twice that, so that a
    // client that reconnects at once is not turned away while its last connection is still being shown.
    // Root may hold every connection, and its lane as many.
    using C = core::HelperConstants;
    return {4, 2 * C::maxConnectionsPerUser, C::maxConcurrentConnections};
}

IdentityLanes::IdentityLanes(IdentityLaneLimits limits) : limits_(limits) {
    threads_.emplace_back([this] { serve(true); });
    for (int i = 0; i < limits_.sharedThreads; ++i) threads_.emplace_back([this] { serve(false); });
}

IdentityLanes::~IdentityLanes() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    rootWork_.notify_all();
    sharedWork_.notify_all();
    for (std::thread &thread : threads_) thread.join();
}

bool IdentityLanes::submit(int64_t lane, std::function<void()> job) {
    bool newTurn = false;
    {
        std::lock_guard guard(lock_);
        const auto found = waiting_.find(lane);
        const bool atWork = atWork_.count(lane) != 0;
        const std::size_t held = (found == waiting_.end() ? 0 : found->second.size()) + (atWork ? 1 : 0);
        const int room = lane == rootLane ? limits_.waitingForRoot : limits_.waitingPerLane;
        if (held >= static_cast<std::size_t>(room)) return false;
        auto &queue = waiting_[lane];
        // A lane waits for its turn only while nothing of it is at work; one at work queues itself again.
        newTurn = queue.empty() && lane != rootLane && !atWork;
        if (newTurn) turns_.push_back(lane);
        queue.push_back(std::move(job));
    }
    // Only a lane new to the turns needs a shared thread: a job behind others of its lane waits for them.
    if (lane == rootLane) rootWork_.notify_one();
    else if (newTurn) sharedWork_.notify_one();
    return true;
}

void IdentityLanes::serve(bool root) {
    std::unique_lock guard(lock_);
    for (;;) {
        (root ? rootWork_ : sharedWork_).wait(guard, [&] {
            if (stopping_) return true;
            if (root) {
                const auto mine = waiting_.find(rootLane);
                return mine != waiting_.end() && !mine->second.empty();
            }
            return !turns_.empty();
        });
        if (stopping_) return;
        int64_t lane = rootLane;
        if (!root) {
            lane = turns_.front();
            turns_.pop_front();
        }
        auto &queue = waiting_[lane];
        std::function<void()> job = std::move(queue.front());
        queue.pop_front();
        atWork_.insert(lane);
        guard.unlock();
        job();
        job = nullptr;  // what it held is let go of before the lane moves on
        guard.lock();
        atWork_.erase(lane);
        const auto left = waiting_.find(lane);
        // A lane with more to do queues itself again; this thread takes the next turn as it loops.
        if (left->second.empty()) {
            waiting_.erase(left);
        } else if (lane != rootLane) {
            turns_.push_back(lane);
        }
    }
}

}  // namespace quillmoor::helper
