// The worker for files that may never answer: which lanes it still serves once many devices hang.
// Jobs stand for calls into a device: a hung one waits on a gate the test opens at the end. The clock
// is the test's; waits on real time only bound a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::native {
namespace {

using namespace std::chrono_literals;
using quillmoor::testing::FakeClock;

constexpr uint64_t kStallNs = 2'000'000'000u;
const std::string kInstalled = "dev 8:1";

std::string device(int n) { return "dev 0:" + std::to_string(100 + n); }

class WorkerUnderHungDevices : public ::testing::Test {
protected:
    void TearDown() override {
        gate_.set_value();
        EXPECT_TRUE(worker->waitIdle(60'000'000'000u));
    }

    // A job that hangs until the test ends.
    std::function<void()> hang() {
        return [gate = gate_future_, started = started_] {
            {
                std::lock_guard lock(started->mutex);
                ++started->count;
            }
            started->cv.notify_all();
            gate.wait();
        };
    }
    // Waits until `count` hung jobs have started in all.
    bool hungJobsStarted(int count) {
        std::unique_lock lock(started_->mutex);
        return started_->cv.wait_for(lock, 30s, [&] { return started_->count >= count; });
    }
    // Whether a quick job of `lane` is accepted and has run once the worker got to it.
    bool answers(const std::string &lane, StallTolerantWorker::Party party = StallTolerantWorker::kNoParty) {
        auto ran = std::make_shared<std::promise<void>>();
        std::future<void> done = ran->get_future();
        if (!worker->post(lane, [ran] { ran->set_value(); }, nullptr, party)) return false;
        return done.wait_for(30s) == std::future_status::ready;
    }
    // Waits until the jobs that ran are booked as answered: a job's own work ends before its worker
    // books it, and a stall in between would count the lane as one that overran.
    void settle() { ASSERT_TRUE(worker->waitIdle(60'000'000'000u)); }
    // Lets every running job overrun the stall limit.
    void stall() {
        clock.advance(kStallNs + 1);
        worker->checkStalls();
    }
    // Hangs the devices `first`… `first + count - 1`, a pool's worth at a time, so that each one's thread
    // stalls and leaves the pool.
    void hangDevices(int first, int count, StallTolerantWorker::Party party = StallTolerantWorker::kNoParty) {
        for (int i = first; i < first + count; ++i) {
            ASSERT_TRUE(worker->post(device(i), hang(), nullptr, party)) << i;
            ++hung_;
            if ((i - first + 1) % kPool == 0 || i == first + count - 1) {
                ASSERT_TRUE(hungJobsStarted(hung_));
                stall();
            }
        }
    }

    static constexpr int kPool = 8;

    FakeClock clock;
    std::shared_ptr<StallTolerantWorker> worker = std::make_shared<StallTolerantWorker>(
        clock, StallTolerantWorker::Options{.stallAfterNs = kStallNs,
                                             .maxThreads = kPool,
                                             .maxStalledThreads = 16,
                                             .reservedLanes = {kInstalled}});

private:
    struct Started {
        std::mutex mutex;
        std::condition_variable cv;
        int count = 0;
    };
    std::shared_ptr<Started> started_ = std::make_shared<Started>();
    int hung_ = 0;
    std::promise<void> gate_;
    std::shared_future<void> gate_future_ = gate_.get_future().share();
};

// Sixteen devices that never answered hang and fill the threads left behind; then nine that answered once
// hang too, and each takes a thread of the pool. The installed programs' device is served all the same.
TEST_F(WorkerUnderHungDevices, TheInstalledProgramsDeviceKeepsALaneWhenDevicesThatAnsweredOnceHang) {
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(answers(device(i))) << i;
    }
    settle();
    hangDevices(100, 16);
    EXPECT_FALSE(worker->post(device(200), hang())) << "a device never seen to answer is risked past the bound";
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(worker->post(device(i), hang())) << "seen to answer, " << i;
    }
    // As many as the pool has threads run (and hang); the rest wait for one.
    ASSERT_TRUE(hungJobsStarted(16 + kPool));
    stall();
    EXPECT_TRUE(answers(kInstalled));
    EXPECT_TRUE(answers(kInstalled)) << "its lane is served again after a job";
}

// A device whose job overran and then came back late has shown that it can hang: past the bound of
// threads left behind it is refused like a device never seen to answer, while one that answered in time
// is still served.
TEST_F(WorkerUnderHungDevices, ADeviceThatStalledNoLongerCountsAsSeenToAnswer) {
    const std::string slow = device(1);
    const std::string prompt = device(2);
    ASSERT_TRUE(answers(slow));
    ASSERT_TRUE(answers(prompt));
    settle();
    // It answers once more, but only after the stall limit.
    std::promise<void> late;
    std::promise<void> lateStarted;
    ASSERT_TRUE(worker->post(slow, [gate = late.get_future().share(), &lateStarted] {
        lateStarted.set_value();
        gate.wait();
    }));
    ASSERT_EQ(lateStarted.get_future().wait_for(30s), std::future_status::ready);
    stall();
    late.set_value();
    ASSERT_TRUE(worker->waitIdle(60'000'000'000u));

    hangDevices(100, 16);
    EXPECT_FALSE(worker->post(slow, [] {}));
    EXPECT_TRUE(answers(prompt));
}

// A job on the installed programs' device that overruns (one that reached a file system its party serves)
// is left behind: the lane goes on for everybody else, and only that party waits for the job to return
// before it is served there again.
TEST_F(WorkerUnderHungDevices, AStallOnTheInstalledProgramsDeviceHoldsBackOnlyItsParty) {
    constexpr StallTolerantWorker::Party kVisitor = 1000;
    constexpr StallTolerantWorker::Party kOwner = 0;
    std::promise<void> back;
    std::promise<void> started;
    ASSERT_TRUE(worker->post(kInstalled, [gate = back.get_future().share(), &started] {
        started.set_value();
        gate.wait();
    }, nullptr, kVisitor));
    ASSERT_EQ(started.get_future().wait_for(30s), std::future_status::ready);
    // Queued behind it: the visitor's next look, and another party's.
    std::promise<void> dropped;
    ASSERT_TRUE(worker->post(kInstalled, [] {}, [&dropped] { dropped.set_value(); }, kVisitor));
    auto ownerRan = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(worker->post(kInstalled, [ownerRan] { ownerRan->set_value(); }, nullptr, kOwner));
    stall();

    EXPECT_EQ(dropped.get_future().wait_for(30s), std::future_status::ready) << "the visitor's queued look was kept";
    EXPECT_EQ(ownerRan->get_future().wait_for(30s), std::future_status::ready) << "the lane waited for the overrun job";
    EXPECT_TRUE(answers(kInstalled, kOwner));
    EXPECT_TRUE(answers(kInstalled)) << "jobs of no party";
    EXPECT_FALSE(worker->post(kInstalled, [] {}, nullptr, kVisitor));

    back.set_value();
    settle();
    EXPECT_TRUE(answers(kInstalled, kVisitor)) << "served again once its job returned";
}

// One party's files hang on several devices: past its bound that party is refused on every device but the
// installed programs', seen to answer or not, while everybody else is served as before.
TEST_F(WorkerUnderHungDevices, APartyWhoseFilesHangOnSeveralDevicesIsRefusedAloneOnTheOthers) {
    constexpr StallTolerantWorker::Party kHanging = 1000;
    constexpr StallTolerantWorker::Party kOther = 1001;
    const size_t bound = StallTolerantWorker::Options{}.maxStalledJobsPerParty;
    ASSERT_GT(bound, 0u);
    const std::string seen = device(1);
    ASSERT_TRUE(answers(seen, kHanging));
    settle();
    hangDevices(100, static_cast<int>(bound) - 1, kHanging);
    EXPECT_TRUE(answers(device(2), kHanging)) << "within its bound";
    hangDevices(200, 1, kHanging);

    EXPECT_FALSE(worker->post(device(300), [] {}, nullptr, kHanging)) << "a device never seen to answer";
    EXPECT_FALSE(worker->post(seen, [] {}, nullptr, kHanging)) << "a device seen to answer";
    EXPECT_TRUE(answers(kInstalled, kHanging));
    EXPECT_TRUE(answers(device(300), kOther));
    EXPECT_TRUE(answers(seen, kOther));
    EXPECT_TRUE(answers(device(301))) << "jobs of no party";
}

TEST(StallTolerantWorker, JobsOfSeveralLanesAreWaitedForTogether) {
    FakeClock clock;
    auto worker = std::make_shared<StallTolerantWorker>(clock, StallTolerantWorker::Options{.stallAfterNs = kStallNs});
    std::promise<void> gate;
    std::shared_future<void> hung = gate.get_future().share();
    std::vector<StallTolerantWorker::LaneJob> jobs;
    std::atomic<int> ran = 0;
    jobs.push_back({device(1), [&ran] { ++ran; }});
    jobs.push_back({device(2), [hung] { hung.wait(); }});
    jobs.push_back({device(3), [&ran] { ++ran; }});
    // The fake clock stands still, so only the stall it is moved past ends the wait for the hung job.
    auto waited = std::async(std::launch::async, [&] { return worker->runAllWithin(std::move(jobs), kStallNs); });
    while (waited.wait_for(10ms) != std::future_status::ready) {
        clock.advance(kStallNs / 4);
    }
    EXPECT_EQ(waited.get(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(ran, 2);
    gate.set_value();
    EXPECT_TRUE(worker->waitIdle(60'000'000'000u));
}

}  // namespace
}  // namespace quillmoor::native
