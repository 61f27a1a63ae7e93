// Where connections wait while their clients are shown to hold them, one lane per user. Each lane's
// connections are taken one at a time, in the order they came; lanes take turns on a few shared threads,
// and root's lane has a thread of its own. Showing that a process holds a connection walks its descriptors
// and costs what those cost, which the client decides: so a user whose connections are slow to show
// delays their own, never root's, and another user's by no more than the turns of the lanes ahead of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quillmoor::helper {

struct IdentityLaneLimits {
    int sharedThreads;   // threads that every lane but root's takes turns on
    int waitingPerLane;  // connections a lane holds, the one at work included
    int waitingForRoot;  // the same for root's lane

    static IdentityLaneLimits standard();
};

class IdentityLanes {
public:
    static constexpr int64_t rootLane = 0;

    explicit IdentityLanes(IdentityLaneLimits limits = IdentityLaneLimits::standard());
    // Lets the jobs at work finish; those still waiting are dropped unrun.
    ~IdentityLanes();
    IdentityLanes(const IdentityLanes &) = delete;
    IdentityLanes &operator=(const IdentityLanes &) = delete;

    // Queues `job` at the end of `lane`; false, and `job` dropped unrun, when the lane is full. A job must
    // not throw.
    bool submit(int64_t lane, std::function<void()> job);

private:
    void serve(bool root);

    const IdentityLaneLimits limits_;
    std::mutex lock_;
    // Each wakes only threads that can take what came: one job wakes one thread, not every one.
    std::condition_variable rootWork_;
    std::condition_variable sharedWork_;
    bool stopping_ = false;
    std::map<int64_t, std::deque<std::function<void()>>> waiting_;
    std::set<int64_t> atWork_;
    // Lanes other than root's with a job waiting and none at work, in the order of their turns.
    std::deque<int64_t> turns_;
    std::vector<std::thread> threads_;
};

}  // namespace quillmoor::helper
