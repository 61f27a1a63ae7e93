/*
 * Drives whole polls of the engine over a fake proc tree, a hand-moved clock and fake network and
 * icon collaborators, and checks the records, mutations, versions and timing that come back. The
 * fixture owns the tree, the clock and one worker process; a test changes them between polls and
 * the next poll picks the change up. CPU checks need two polls, because the first only sets the
 * baseline, and the elapsed time is what the test adds to the clock. The overlap test starts a
 * second poll on another thread from inside the first poll's icon step.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ProcessEnumerator.h"
#include "icons/ApplicationResolver.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

constexpr uint64_t kSecond = 1'000'000'000u;
// The worker below: boot time of the fake tree plus 300 ticks of 10 ms.
constexpr ProcessIdentityKey kWorkerIdentity{20, 1'700'000'000'000u + 3000u};

// Hands the engine canned rates and records what it was called with. The fixture shares ownership,
// so the counters can still be read after the engine is gone.
class FakeNetwork : public NetworkRateSource {
public:
    NetworkRateMap latestRatesByPid(uint64_t interval) override {
        lastInterval = interval;
        return rates;
    }
    void recoverIfStuck(const std::vector<ProcessRecord> &records) override {
        if (throwOnRecover) {
            throw std::runtime_error("sampler failed");
        }
        // The last record is the worker as long as pid 20 is the highest in the list; -1 stands
        // for an empty list, which no real share can equal.
        sawCpu = records.empty() ? -1.0 : records.back().cpu_percent;
    }
    void shutdown() override { ++shutdowns; }

    NetworkRateMap rates;
    uint64_t lastInterval = 0;
    double sawCpu = -1.0;
    bool throwOnRecover = false;
    int shutdowns = 0;
};

// The engine owns its stamper and destroys it, so the shutdown count lives outside, in an int that
// must outlive the engine.
class FakeIcons : public IconStamper {
public:
    explicit FakeIcons(int &shutdowns) : shutdowns_(shutdowns) {}
    void stamp(std::vector<ProcessRecord> &records) override {
        for (auto &r : records) {
            r.icon_uri = "file:///icons/" + std::to_string(r.pid) + ".png";
        }
    }
    void shutdown() override { ++shutdowns_; }

private:
    int &shutdowns_;
};

class EngineTest : public ::testing::Test {
protected:
    // The members' initializers have run by now, so worker is complete when it is added although
    // it is declared further down.
    EngineTest() {
        tree.addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init", .uid = 0});
        tree.addProcess(worker);
    }

    // The engine keeps a plain pointer to the fixture's clock and a reference to iconShutdowns
    // through FakeIcons, so it must not outlive the fixture. Calling this again gives an engine
    // with no baseline and no previous snapshot, over the same tree and the same network source.
    std::unique_ptr<ProcessTreeEngine> makeEngine(EngineConfig config = {}, uint32_t processors = 4) {
        EngineDependencies deps;
        deps.enumerator = std::make_shared<ProcessEnumerator>(tree.root(), nullptr, EnumeratorSettings{100, 4096, 0});
        deps.clock = &clock;
        deps.processorCount = processors;
        deps.network = network;
        deps.icons = std::make_unique<FakeIcons>(iconShutdowns);
        return std::make_unique<ProcessTreeEngine>(config, std::move(deps));
    }

    // A failed poll is reported without ending the test, and an empty result is returned; a byPid
    // lookup on that result then throws, which fails the test as well.
    PollResult pollOk(ProcessTreeEngine &engine) {
        auto result = engine.poll();
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
        return result.ok() ? std::move(result.value()) : PollResult{};
    }

    // The reference points into the given result. Reading a field of byPid(pollOk(engine), 20)
    // within one expression is fine, but keeping the reference needs a named result.
    static const ProcessRecord &byPid(const PollResult &result, int32_t pid) {
        for (const auto &r : result.snapshot.processes) {
            if (r.pid == pid) {
                return r;
            }
        }
        throw std::out_of_range("pid");
    }

    // Adds CPU time to the worker, in clock ticks of 10 ms.
    void burn(uint64_t ticks) {
        // The counter is cumulative, as in a real stat file: burn(30) and then burn(20) leave 50
        // more ticks than before, and the engine has to work with differences.
        worker.utimeTicks += ticks;
        tree.addProcess(worker);
    }

    FakeProcTree tree;
    FakeClock clock;
    FakeProcess worker{.pid = 20, .ppid = 1, .comm = "worker", .starttimeTicks = 300, .rssPages = 10};
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    int iconShutdowns = 0;
};

// Records handed back hold an older poll's processes: none of them leaks into the next poll.
TEST_F(EngineTest, RecycledRecordsCarryOnlyTheNextPollsProcesses) {
    auto engine = makeEngine();
    PollResult first = pollOk(*engine);
    std::vector<ProcessRecord> handedBack = std::move(first.snapshot.processes);
    ProcessRecord stale;
    stale.pid = 99;
    stale.name = "stale";
    stale.children = {1, 2, 3};
    // Forty stale records go in front of the two real ones, so the places the next poll fills
    // first held pid 99, and 40 of the 42 places are surplus that must disappear.
    handedBack.insert(handedBack.begin(), 40, stale);
    // Read before the move, since the vector's state afterwards is unspecified.
    const size_t capacity = handedBack.capacity();
    engine->recycle(std::move(handedBack));
    burn(5);
    clock.advance(kSecond);
    const PollResult second = pollOk(*engine);
    ASSERT_EQ(second.snapshot.processes.size(), 2u);
    EXPECT_GE(second.snapshot.processes.capacity(), capacity);  // the handed-back memory
    EXPECT_EQ(second.snapshot.processes[0].pid, 1);
    // An exact match: a child list that was appended to instead of replaced would still hold 1, 2
    // and 3.
    EXPECT_EQ(byPid(second, 1).children, std::vector<int32_t>{20});
    EXPECT_EQ(byPid(second, 20).name, "worker");
    EXPECT_GT(byPid(second, 20).cpu_percent, 0.0);
}

// Records are handed back in list order, and pids come and go, so a place in the list passes from process to
// process: room one of them needed (many children, a long path) must not stay with every place it passed.
TEST_F(EngineTest, RecycledRecordsLetGoOfRoomTheirNewProcessDoesNotNeed) {
    auto engine = makeEngine();
    PollResult first = pollOk(*engine);
    std::vector<ProcessRecord> handedBack = std::move(first.snapshot.processes);
    for (ProcessRecord &r : handedBack) {
        // Only capacity grows here, not content, so comparing values could not show the retained
        // room. Each record gets space for 20,000 children and 64 KiB in each of four strings.
        r.children.reserve(20'000);
        for (std::string *text : {&r.name, &r.executable_path, &r.app_bundle_path, &r.user_name}) {
            text->reserve(64 * 1024);
        }
    }
    engine->recycle(std::move(handedBack));
    clock.advance(kSecond);
    const PollResult second = pollOk(*engine);
    ASSERT_EQ(second.snapshot.processes.size(), 2u);
    for (const ProcessRecord &r : second.snapshot.processes) {
        // The bounds are loose on purpose: they allow small buffers and ordinary growth, yet lie
        // far below the 20,000 and 65,536 reserved above.
        EXPECT_LT(r.children.capacity(), 64u) << r.pid;
        for (const std::string *text : {&r.name, &r.executable_path, &r.app_bundle_path, &r.user_name}) {
            EXPECT_LT(text->capacity(), 1024u) << r.pid;
        }
    }
    EXPECT_EQ(byPid(second, 1).children, std::vector<int32_t>{20});
    EXPECT_EQ(byPid(second, 20).name, "worker");
}

TEST_F(EngineTest, FirstPollSpawnsEveryProcessWithZeroCpu) {
    auto engine = makeEngine();
    // Before any poll the timing is the default value, which is also what a poisoned engine
    // reports.
    EXPECT_EQ(engine->lastPollTiming(), PollTiming{});
    const PollResult result = pollOk(*engine);
    EXPECT_EQ(result.snapshot.version, 1u);
    EXPECT_EQ(result.snapshot.platform, "linux");
    EXPECT_EQ(result.snapshot.schema.size(), 30u);
    // Exact equality holds because the fake clock does not move during the poll; wall time is in
    // nanoseconds and is cut to whole milliseconds.
    EXPECT_EQ(result.snapshot.captured_at_unix_ms, clock.wallUnixNanos() / 1'000'000u);
    ASSERT_TRUE(result.batch.has_value());
    // Against no previous snapshot each process counts as spawned, and the parent comes before its
    // child.
    ASSERT_EQ(result.batch->mutations.size(), 2u);
    EXPECT_EQ(result.batch->mutations[0].kind, MutationKind::spawned);
    EXPECT_EQ(result.batch->mutations[0].pid, 1);
    EXPECT_EQ(result.batch->mutations[1].pid, 20);
    EXPECT_EQ(result.batch->version, 1u);
    EXPECT_EQ(byPid(result, 20).cpu_percent, 0.0);
    EXPECT_EQ(byPid(result, 20).gpu_percent, 0.0);
    EXPECT_EQ(byPid(result, 20).icon_uri, "file:///icons/20.png");
    EXPECT_EQ(byPid(result, 1).children, (std::vector<int32_t>{20}));
}

TEST_F(EngineTest, CpuShareFollowsCpuTimeOverElapsedTime) {
    struct Case {
        const char *what;
        uint64_t elapsedNs;
        uint64_t ticks;
        uint32_t processors;
        double share;
    };
    // Share = ticks * 10 ms / elapsed time * 100, capped at 100 per processor. 400 ticks are 4 s
    // over 2 s, so 200; 1000 ticks in 1 s would be 1000 but four processors cap it at 400; with a
    // count of 0 the cap is that of one processor, so 300 becomes 100. Zero elapsed time gives 0
    // and no division.
    const std::vector<Case> cases = {
        {"half a processor", kSecond, 50, 4, 50.0},
        {"two processors", 2 * kSecond, 400, 4, 200.0},
        {"capped at all processors", kSecond, 1000, 4, 400.0},
        {"unknown processor count caps at one", kSecond, 300, 0, 100.0},
        {"clock did not move", 0, 50, 4, 0.0},
    };
    for (const Case &c : cases) {
        // The worker's ticks carry over from case to case, so each case needs a new engine whose
        // first poll takes the current total as its baseline.
        auto engine = makeEngine({}, c.processors);
        pollOk(*engine);
        burn(c.ticks);
        clock.advance(c.elapsedNs);
        const PollResult result = pollOk(*engine);
        EXPECT_DOUBLE_EQ(byPid(result, 20).cpu_percent, c.share) << c.what;
        EXPECT_DOUBLE_EQ(network->sawCpu, c.share) << c.what << ": recovery sees this poll's shares";
    }
}

TEST_F(EngineTest, CpuMemoryKeepsItsBaselineWhenTheClockStalls) {
    auto engine = makeEngine();
    pollOk(*engine);
    burn(30);
    pollOk(*engine);  // no time passed: share 0, baseline kept
    burn(20);
    clock.advance(kSecond);
    // Both burns count: 30 + 20 ticks are 500 ms over 1 s, so 50. Had the stalled poll moved the
    // baseline, only the last 20 ticks would remain and the share would be 20.
    EXPECT_DOUBLE_EQ(byPid(pollOk(*engine), 20).cpu_percent, 50.0);
}

// A share is measured over 200 ms at least: a poll sooner after the last measurement (the catch-up poll that
// follows the loop's first poll by a few milliseconds) shows the last share, and the next poll measures from
// the older baseline, so ticks read in between are neither lost nor counted over too short a time.
TEST_F(EngineTest, ASharesTimeIsNeverShorterThanTheShortestSample) {
    struct Step {
        uint64_t ticks;
        uint64_t elapsedNs;
        double share;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;  // after a first poll
    };
    constexpr uint64_t kMs = 1'000'000u;
    // First case: 19 ticks after 29 ms are too early to measure, so the share stays 0; the next
    // poll counts 19 + 31 = 50 ticks over 1029 ms, about 48.6. Second case: the short poll repeats
    // 50, then 3 + 20 = 23 ticks over 29 + 971 = 1000 ms give 23. Third case: 10 ticks over
    // exactly 200 ms give 50, so the limit is inclusive.
    const std::vector<Case> cases = {
        {"a catch-up poll at start, 29 ms after the first", {{19, 29 * kMs, 0.0}, {31, 1000 * kMs, 50000.0 / 1029.0}}},
        {"a catch-up poll 29 ms after a measured one",
         {{50, 1000 * kMs, 50.0}, {3, 29 * kMs, 50.0}, {20, 971 * kMs, 23.0}}},
        {"the shortest sample itself is measured", {{10, 200 * kMs, 50.0}}},
    };
    for (const Case &c : cases) {
        auto engine = makeEngine();
        pollOk(*engine);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            burn(c.steps[i].ticks);
            clock.advance(c.steps[i].elapsedNs);
            EXPECT_NEAR(byPid(pollOk(*engine), 20).cpu_percent, c.steps[i].share, 1e-9) << c.what << ", step " << i;
        }
    }

    // A process first met by a short poll is measured from the moment it was met.
    auto engine = makeEngine();
    pollOk(*engine);
    clock.advance(29 * kMs);
    FakeProcess spawned{.pid = 30, .ppid = 1, .comm = "spawned", .starttimeTicks = 400};
    tree.addProcess(spawned);
    EXPECT_EQ(byPid(pollOk(*engine), 30).cpu_percent, 0.0);
    spawned.utimeTicks = 25;
    tree.addProcess(spawned);
    clock.advance(500 * kMs);
    // 25 ticks are 250 ms over the 500 ms since pid 30 was met, so 50. Counting from the engine's
    // first poll would spread them over 529 ms and give about 47.3.
    EXPECT_NEAR(byPid(pollOk(*engine), 30).cpu_percent, 50.0, 1e-9);
}

TEST_F(EngineTest, ReusedPidAndBackwardsTimeStartFromZero) {
    auto engine = makeEngine();
    burn(100);
    pollOk(*engine);
    // The pid is reused by a process that started later and has less CPU time.
    worker.starttimeTicks = 900;
    // The total falls from 100 ticks to 10, so subtracting the old baseline would go below zero in
    // unsigned arithmetic. The later start time marks another process, which starts without a
    // baseline.
    worker.utimeTicks = 10;
    tree.addProcess(worker);
    clock.advance(kSecond);
    const PollResult result = pollOk(*engine);
    EXPECT_EQ(byPid(result, 20).cpu_percent, 0.0);
    const auto &mutations = result.batch->mutations;
    // The old process must end before the new one starts under the same pid: a reader applying the
    // mutations in order would otherwise remove the newcomer. Further mutations may follow these
    // two.
    ASSERT_GE(mutations.size(), 2u);
    EXPECT_EQ(mutations[0].kind, MutationKind::terminated);
    EXPECT_EQ(mutations[0].pid, 20);
    EXPECT_EQ(mutations[1].kind, MutationKind::spawned);
    EXPECT_EQ(mutations[1].pid, 20);
}

TEST_F(EngineTest, WithoutTheTreeStepParentsAndTotalsStayRaw) {
    // Parent 999 is not in the tree, which makes this process an orphan.
    tree.addProcess(FakeProcess{.pid = 30, .ppid = 999, .rssPages = 5});
    EngineConfig config;
    config.tree_enabled = false;
    auto engine = makeEngine(config);
    const PollResult result = pollOk(*engine);
    const ProcessRecord &orphan = byPid(result, 30);
    EXPECT_EQ(orphan.ppid, 999);
    EXPECT_EQ(orphan.tree_rss_bytes, orphan.rss_bytes);
    EXPECT_EQ(byPid(result, 1).descendant_count, 0u);
    EXPECT_TRUE(byPid(result, 1).children.empty());

    auto repaired = makeEngine();
    // With the tree step on, which is the default, the orphan is attached to pid 1.
    EXPECT_EQ(byPid(pollOk(*repaired), 30).ppid, 1);
}

TEST_F(EngineTest, MergesNetworkRatesAndShutsCollaboratorsDownOnDestruction) {
    // The fields are receive rate, send rate, received total and sent total, as the checks below
    // show.
    network->rates[20] = NetworkRate{100.0, 50.0, 1000, 500};
    EngineConfig config;
    config.polling_interval_ms = 750;
    auto engine = makeEngine(config);
    const PollResult result = pollOk(*engine);
    EXPECT_EQ(network->lastInterval, 750u);
    EXPECT_DOUBLE_EQ(byPid(result, 20).rx_bytes_per_sec, 100.0);
    EXPECT_EQ(byPid(result, 20).tx_total_bytes, 500u);
    // Pid 1 has no rates of its own, so its tree rate is the worker's 100, while its own total
    // stays 0.
    EXPECT_DOUBLE_EQ(byPid(result, 1).tree_rx_bytes_per_sec, 100.0);
    EXPECT_EQ(byPid(result, 1).rx_total_bytes, 0u);
    engine.reset();
    EXPECT_EQ(network->shutdowns, 1);
    EXPECT_EQ(iconShutdowns, 1);

    // The fake still holds rates for pid 20, so a rate of 0 shows they were not merged. The
    // shutdown count stays at 1 because an engine with networking off leaves the source alone on
    // destruction too.
    config.network_enabled = false;
    engine = makeEngine(config);
    EXPECT_DOUBLE_EQ(byPid(pollOk(*engine), 20).rx_bytes_per_sec, 0.0);
    engine.reset();
    EXPECT_EQ(network->shutdowns, 1);
}

TEST_F(EngineTest, SnapshotWithoutDeltaLeavesThePreviousSnapshotAlone) {
    auto engine = makeEngine();
    pollOk(*engine);
    tree.addProcess(FakeProcess{.pid = 30, .ppid = 1});
    auto quiet = engine->collectSnapshot(false);
    ASSERT_TRUE(quiet.ok());
    EXPECT_FALSE(quiet.value().batch.has_value());
    // The version advances even when no delta is asked for.
    EXPECT_EQ(quiet.value().snapshot.version, 2u);
    // The next delta is still taken against the first poll, so the new process is spawned now.
    const PollResult next = pollOk(*engine);
    // The spawn stands alone, although pid 1 has gained a child as well.
    ASSERT_EQ(next.batch->mutations.size(), 1u);
    EXPECT_EQ(next.batch->mutations[0].kind, MutationKind::spawned);
    EXPECT_EQ(next.batch->mutations[0].pid, 30);
}

// Tells when a process of a given pid is first enumerated.
class PidWatch : public ApplicationResolver {
public:
    explicit PidWatch(int32_t pid) : pid_(pid) {}
    std::string applicationPathFor(const ApplicationClues &clues) override {
        std::lock_guard lock(mutex_);
        // Latched: pids resolved later do not clear an earlier sighting.
        seen_ = seen_ || clues.pid == pid_;
        changed_.notify_all();
        return {};
    }
    // Returns true at once if the pid was already seen, and false when the limit passes without
    // it.
    bool waitSeen(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return seen_; });
    }

private:
    const int32_t pid_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool seen_ = false;
};

// Holds the first poll inside its icon step while a second poll starts on another thread.
class OverlappingPoll : public IconStamper {
public:
    OverlappingPoll(FakeProcTree &tree, PidWatch &watch) : tree_(tree), watch_(watch) {}
    void stamp(std::vector<ProcessRecord> &) override {
        // The second poll runs through this stamper too. Without the joinable check it would start
        // another thread, and assigning over a joinable std::thread ends the program.
        if (engine == nullptr || second.joinable()) {
            return;
        }
        // Added after the first poll has listed, so only the second poll can report pid 30.
        tree_.addProcess(FakeProcess{.pid = 30, .ppid = 1, .comm = "fresh"});
        second = std::thread([this] { secondResult = engine->poll(); });
        // Had the second poll listed before this one commits, it would be seen here.
        secondListedEarly = watch_.waitSeen(std::chrono::milliseconds(300));
    }
    void shutdown() override {}

    // Set after the engine is built, because the engine takes over this stamper in its
    // constructor.
    ProcessTreeEngine *engine = nullptr;
    std::thread second;
    std::optional<Result<PollResult>> secondResult;
    bool secondListedEarly = false;

private:
    FakeProcTree &tree_;
    PidWatch &watch_;
};

TEST_F(EngineTest, OverlappingPollsCommitInTheOrderTheyListed) {
    PidWatch watch(30);
    EngineDependencies deps;
    // The watch lives on the stack, so its shared_ptr gets a deleter that does nothing; being
    // declared before the engine, it outlives it.
    deps.enumerator = std::make_shared<ProcessEnumerator>(
        tree.root(), std::shared_ptr<ApplicationResolver>(&watch, [](ApplicationResolver *) {}),
        EnumeratorSettings{100, 4096, 0});
    deps.clock = &clock;
    auto overlap = std::make_unique<OverlappingPoll>(tree, watch);
    OverlappingPoll &hold = *overlap;
    deps.icons = std::move(overlap);
    ProcessTreeEngine engine(EngineConfig{}, std::move(deps));
    hold.engine = &engine;

    const PollResult first = pollOk(engine);
    // The join must come before secondResult is read, since the other thread writes it.
    hold.second.join();
    ASSERT_TRUE(hold.secondResult.has_value() && hold.secondResult->ok());
    const PollResult &second = hold.secondResult->value();
    EXPECT_FALSE(hold.secondListedEarly);
    EXPECT_LT(first.snapshot.version, second.snapshot.version);
    // One mutation means the second delta was taken against the first poll's snapshot; against an
    // older, empty state pids 1 and 20 would be spawned again.
    ASSERT_EQ(second.batch->mutations.size(), 1u);
    EXPECT_EQ(second.batch->mutations[0].kind, MutationKind::spawned);
    EXPECT_EQ(second.batch->mutations[0].pid, 30);
}

TEST_F(EngineTest, VersionSaturates) {
    auto engine = makeEngine();
    // The poll increments before it stamps: max - 1 becomes max, and the next poll stays there
    // instead of wrapping to 0.
    engine->setNextVersionForTesting(std::numeric_limits<uint64_t>::max() - 1);
    EXPECT_EQ(pollOk(*engine).snapshot.version, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(pollOk(*engine).snapshot.version, std::numeric_limits<uint64_t>::max());
}

TEST_F(EngineTest, FailedEnumerationLeavesTheEngineUntouched) {
    tree.remove("stat");  // no boot time yet
    auto engine = makeEngine();
    auto failed = engine->poll();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), 2u);
    tree.setBootTime(1700000000);
    const PollResult result = pollOk(*engine);
    // The failed poll used up no version and stored no snapshot, so this one is numbered 1 and
    // spawns both processes.
    EXPECT_EQ(result.snapshot.version, 1u);
    EXPECT_EQ(result.batch->mutations.size(), 2u);
}

TEST_F(EngineTest, AFailureInsideTheLockPoisonsTheEngine) {
    auto engine = makeEngine();
    pollOk(*engine);
    network->throwOnRecover = true;
    EXPECT_THROW(engine->poll(), std::runtime_error);
    // The source works again, so the next failure comes from the engine's own state: an exception
    // thrown while the lock is held closes the engine for good.
    network->throwOnRecover = false;
    auto result = engine->poll();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "lock poisoned");
    // The timing of the successful first poll is no longer handed out either.
    EXPECT_EQ(engine->lastPollTiming(), PollTiming{});
}

}  // namespace
}  // namespace quillmoor::native
