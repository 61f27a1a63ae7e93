// The lanes in which connections wait to be shown to hold their clients: one lane's slow work holds up
// that lane alone, root's lane never waits for the shared threads, lanes take turns, and a full lane
// turns the next one away.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "HelperTestSupport.h"
#include "IdentityLanes.h"

namespace quillmoor::helper {
namespace {

using helpertest::eventually;

// Jobs that note when they ran and, when told to, wait for the test to let them go.
class Jobs {
public:
    std::function<void()> job(std::string name, bool held = false) {
        return [this, name, held] {
            std::unique_lock guard(lock_);
            started_.push_back(name);
            changed_.notify_all();
            changed_.wait(guard, [&] { return !held || released_; });
        };
    }
    void release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> started() {
        std::lock_guard guard(lock_);
        return started_;
    }
    bool startedAll(const std::vector<std::string> &names) {
        const auto now = started();
        for (const auto &name : names) {
            if (std::find(now.begin(), now.end(), name) == now.end()) return false;
        }
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    bool released_ = false;
};

TEST(IdentityLanes, ALaneAtWorkHoldsUpItsOwnJobsAloneAndRootNeverWaitsForTheSharedThreads) {
    Jobs jobs;
    // One shared thread, taken by the lane that is held: root's lane has its own.
    IdentityLanes lanes({1, 8, 8});
    ASSERT_TRUE(lanes.submit(1101, jobs.job("slow user", true)));
    ASSERT_TRUE(eventually([&] { return jobs.startedAll({"slow user"}); }));
    ASSERT_TRUE(lanes.submit(1101, jobs.job("slow user again")));
    ASSERT_TRUE(lanes.submit(IdentityLanes::rootLane, jobs.job("root")));
    ASSERT_TRUE(lanes.submit(IdentityLanes::rootLane, jobs.job("root again")));
    EXPECT_TRUE(eventually([&] { return jobs.startedAll({"root", "root again"}); }));
    ASSERT_TRUE(lanes.submit(1102, jobs.job("another user")));
    jobs.release();
    ASSERT_TRUE(eventually([&] { return jobs.startedAll({"slow user again", "another user"}); }));
    // The lane that held the one shared thread queued itself behind the lane that waited meanwhile.
    const auto order = jobs.started();
    EXPECT_LT(std::find(order.begin(), order.end(), "another user"), std::find(order.begin(), order.end(), "slow user again"));
}

TEST(IdentityLanes, OtherUsersGoOnWhileOneLaneIsHeld) {
    Jobs jobs;
    IdentityLanes lanes({2, 8, 8});
    ASSERT_TRUE(lanes.submit(1101, jobs.job("held", true)));
    ASSERT_TRUE(eventually([&] { return jobs.startedAll({"held"}); }));
    for (const int64_t lane : {int64_t{1102}, int64_t{1103}, int64_t{-1 - 1104}}) {
        ASSERT_TRUE(lanes.submit(lane, jobs.job("lane " + std::to_string(lane))));
    }
    EXPECT_TRUE(eventually([&] { return jobs.startedAll({"lane 1102", "lane 1103", "lane -1105"}); }));
    jobs.release();
}

TEST(IdentityLanes, ALanesJobsRunOneAtATimeInTheOrderTheyCameAndLanesTakeTurns) {
    Jobs jobs;
    IdentityLanes lanes({1, 8, 8});
    ASSERT_TRUE(lanes.submit(7, jobs.job("a1", true)));
    ASSERT_TRUE(eventually([&] { return jobs.startedAll({"a1"}); }));
    for (const char *name : {"a2", "a3"}) ASSERT_TRUE(lanes.submit(7, jobs.job(name)));
    for (const char *name : {"b1", "b2"}) ASSERT_TRUE(lanes.submit(8, jobs.job(name)));
    jobs.release();
    ASSERT_TRUE(eventually([&] { return jobs.started().size() == 5; }));
    EXPECT_EQ(jobs.started(), (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3"}));
}

TEST(IdentityLanes, AFullLaneTurnsTheNextAwayCountingTheOneAtWork) {
    Jobs jobs;
    IdentityLanes lanes({1, 3, 4});
    struct Case {
        int64_t lane;
        int room;
    };
    for (const Case c : {Case{1101, 3}, Case{IdentityLanes::rootLane, 4}}) {
        SCOPED_TRACE(c.lane);
        const std::string first = "first " + std::to_string(c.lane);
        ASSERT_TRUE(lanes.submit(c.lane, jobs.job(first, true)));
        ASSERT_TRUE(eventually([&] { return jobs.startedAll({first}); }));
        for (int i = 1; i < c.room; ++i) EXPECT_TRUE(lanes.submit(c.lane, jobs.job("more")));
        EXPECT_FALSE(lanes.submit(c.lane, jobs.job("one too many")));
    }
    // Another lane has its own room.
    EXPECT_TRUE(lanes.submit(1102, jobs.job("other")));
    jobs.release();
    ASSERT_TRUE(eventually([&] { return jobs.started().size() == 8; }));
    EXPECT_TRUE(lanes.submit(1101, jobs.job("room again")));
    EXPECT_TRUE(eventually([&] { return jobs.startedAll({"room again"}); }));
}

}  // namespace
}  // namespace quillmoor::helper
