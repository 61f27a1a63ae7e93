#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <numeric>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "ThreadSanitizerBuild.h"
#include "introspection/ThreadQuery.h"
#include "platform/Clock.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

constexpr uint64_t kSecond = 1'000'000'000u;

class ThreadQueries : public ::testing::Test {
protected:
    void SetUp() override { tree.addProcess(FakeProcess{.pid = 500, .starttimeTicks = 100, .threads = 2}); }

    // A thread's stat and schedstat; `cpuNs` is its run time so far.
    void thread(int32_t tid, char state, uint64_t cpuNs, int32_t pid = 500) {
        const std::string dir = std::to_string(pid) + "/task/" + std::to_string(tid);
        tree.writeFile(dir + "/stat", FakeProcTree::statLine(FakeProcess{.pid = tid, .state = state}));
        tree.writeFile(dir + "/schedstat", std::to_string(cpuNs) + " 0 0\n");
    }
    ThreadResult query(int32_t pid = 500) { return queryThreads(ProcFs(tree.root()), clock, history, pid); }
    static std::vector<double> shares(const ThreadResult &r) {
        std::vector<double> out;
        for (const ThreadInfo &t : r.threads) {
            out.push_back(t.cpu_percent);
        }
        return out;
    }

    FakeProcTree tree;
    FakeClock clock;
    ThreadCpuHistory history;
};

TEST_F(ThreadQueries, SharesComeFromGrowthBetweenQueries) {
    thread(503, 'S', 1000);
    thread(500, 'R', 5000);
    ThreadResult first = query();
    ASSERT_TRUE(first.state.isAvailable());
    ASSERT_EQ(first.threads.size(), 2u);
    EXPECT_EQ(first.threads[0], (ThreadInfo{"running", 500, 0.0, false}));  // sorted by id
    EXPECT_EQ(first.threads[1], (ThreadInfo{"waiting", 503, 0.0, false}));
    EXPECT_EQ(first.summary, (TaskSummary{2, 12, false}));

    clock.advance(kSecond);
    thread(500, 'R', 5000 + 300);
    thread(503, 'D', 1000 + 100);
    thread(507, 'T', 600);  // new since the last query: all its time counts
    ThreadResult second = query();
    EXPECT_EQ(shares(second), (std::vector<double>{30.0, 10.0, 60.0}));
    EXPECT_EQ(second.threads[1].state, "uninterruptible");
    EXPECT_EQ(second.threads[2].state, "stopped");
    for (const ThreadInfo &t : second.threads) {
        EXPECT_TRUE(t.cpu_percent_approximate);
    }

    clock.advance(kSecond);
    ThreadResult idle = query();
    EXPECT_EQ(shares(idle), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_TRUE(idle.threads[0].cpu_percent_approximate);

    ThreadResult sameInstant = query();
    EXPECT_FALSE(sameInstant.threads[0].cpu_percent_approximate);
}

// Rows go by thread id, numerically, whatever order the task folder lists them in. Once pids have wrapped
// past the kernel's maximum, threads made later get lower ids than the main one (whose id is the pid) and
// come before it.
TEST_F(ThreadQueries, RowsGoByThreadIdAlsoAfterPidsWrapped) {
    constexpr int32_t kMain = 4'194'300;  // near pid_max: the pids after it start low again
    tree.addProcess(FakeProcess{.pid = kMain, .starttimeTicks = 100, .threads = 5});
    const struct {
        int32_t tid;
        char state;
    } threads[] = {{kMain, 'S'}, {4'194'303, 'R'}, {301, 'S'}, {12, 'D'}, {1'000, 'T'}};
    for (const auto &t : threads) {
        thread(t.tid, t.state, 100, kMain);
    }
    const ThreadResult result = query(kMain);
    ASSERT_TRUE(result.state.isAvailable());
    std::vector<std::pair<uint64_t, std::string>> rows;
    for (const ThreadInfo &t : result.threads) {
        rows.emplace_back(t.thread_id, t.state);
    }
    EXPECT_EQ(rows, (std::vector<std::pair<uint64_t, std::string>>{{12, "uninterruptible"},
                                                                    {301, "waiting"},
                                                                    {1'000, "stopped"},
                                                                    {4'194'300, "waiting"},
                                                                    {4'194'303, "running"}}));
}

TEST_F(ThreadQueries, AReusedPidStartsAfresh) {
    thread(500, 'R', 5000);
    query();
    clock.advance(kSecond);
    tree.addProcess(FakeProcess{.pid = 500, .starttimeTicks = 900});  // a new process with the same pid
    thread(500, 'R', 9000);
    ThreadResult r = query();
    EXPECT_EQ(shares(r), (std::vector<double>{0.0}));
    EXPECT_FALSE(r.threads[0].cpu_percent_approximate);
}

TEST_F(ThreadQueries, FailuresForgetTheProcess) {
    thread(500, 'R', 5000);
    query();
    EXPECT_EQ(history.size(), 1u);
    tree.remove("500/task");
    ThreadResult noTasks = query();
    EXPECT_EQ(noTasks.state, CapabilityState::terminated());
    EXPECT_EQ(noTasks.summary.threads, 2);  // the summary was read before the listing failed
    EXPECT_EQ(history.size(), 0u);

    tree.removeProcess(500);
    ThreadResult gone = query();
    EXPECT_EQ(gone.state, CapabilityState::terminated());
    EXPECT_EQ(gone.summary, TaskSummary{});
    EXPECT_EQ(query(0).state, CapabilityState::notFound());
}

TEST_F(ThreadQueries, HistoryIsBoundedByAgeAndCount) {
    for (int32_t pid = 1000; pid < 1000 + 65; ++pid) {
        tree.addProcess(FakeProcess{.pid = pid});
        thread(pid, 'S', 100, pid);
        query(pid);
        clock.advance(1000);
    }
    EXPECT_EQ(history.size(), ThreadCpuHistory::kMaxEntries);
    // The oldest (pid 1000) went: its next query has nothing to compare with.
    EXPECT_FALSE(query(1000).threads[0].cpu_percent_approximate);
    EXPECT_TRUE(query(1064).threads[0].cpu_percent_approximate);

    clock.advance(ThreadCpuHistory::kMaxAgeNs + 1);
    EXPECT_FALSE(query(1064).threads[0].cpu_percent_approximate);
}

TEST(TaskSummaryTranslation, FollowsTheEngineRuleForEveryForeignMachine) {
    quillmoor::testing::TempDir files;
    FakeProcTree tree;
    const auto writeElf = [&](const std::string &name, uint16_t machine) {
        return quillmoor::testing::writeElfFile(files.path(), name, machine);
    };
    // A worker of the test's own, waited for patiently (a bound for a hang): neither the machine's load nor a
    // long job another test left on the program's shared worker may decide the answer.
    StallTolerantWorker worker(SystemClock::instance());
    constexpr uint64_t kPatientWaitNs = 120'000'000'000u;
    tree.addProcess(FakeProcess{.pid = 600, .exe = writeElf("riscv", 243)});  // EM_RISCV: named by no host
    EXPECT_TRUE(queryTaskSummary(ProcFs(tree.root()), 600, &worker, kPatientWaitNs).summary.translated);
    tree.addProcess(FakeProcess{.pid = 601, .exe = writeElf("own", hostElfMachine())});
    EXPECT_FALSE(queryTaskSummary(ProcFs(tree.root()), 601, &worker, kPatientWaitNs).summary.translated);
}

// The process's own status counts its main thread's switches only; the summary adds up every thread's.
TEST(TaskSummary, ContextSwitchesAddUpEveryThread) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 610, .threads = 3});
    const auto switches = [](int voluntary, int involuntary) {
        return "Name:\tp\nThreads:\t3\nvoluntary_ctxt_switches:\t" + std::to_string(voluntary) +
               "\nnonvoluntary_ctxt_switches:\t" + std::to_string(involuntary) + "\n";
    };
    tree.writeFile("610/status", switches(10, 4) + "Uid:\t1000\t1000\t1000\t1000\n");
    tree.writeFile("610/task/610/status", switches(10, 4));
    tree.writeFile("610/task/611/status", switches(20000, 5));
    tree.writeFile("610/task/612/status", switches(100, 1));
    const TaskSummaryResult result = queryTaskSummary(ProcFs(tree.root()), 610);
    EXPECT_EQ(result.summary.threads, 3);
    EXPECT_EQ(result.summary.contextSwitches, 14 + 20005 + 101);

    // Without a readable task folder the main thread's count is what there is.
    tree.remove("610/task/610/status");
    tree.remove("610/task/611/status");
    tree.remove("610/task/612/status");
    EXPECT_EQ(queryTaskSummary(ProcFs(tree.root()), 610).summary.contextSwitches, 14);
}

TEST(TaskSummaryText, UsesTildesAndADashForNothing) {
    EXPECT_EQ(taskSummaryText({3, 120, false}), "~3 threads \xC2\xB7 ~120 context switches");
    EXPECT_EQ(taskSummaryText({0, 0, false}), "\xE2\x80\x94");
    EXPECT_EQ(taskSummaryText({-1, 5, false}), "~0 threads \xC2\xB7 ~5 context switches");
}

// A child with extra threads, one of them spinning, the others blocked.
TEST(LiveThreadQuery, CountsThreadsAndFindsTheSpinningOne) {
    if (quillmoor::testing::kUnderThreadSanitizer) {
        GTEST_SKIP() << "ThreadSanitizer runs threads of its own in the forked child, whose threads this counts (and "
                        "forked from a process with threads, the child may start none)";
    }
    constexpr int kExtra = 3;
    int gate[2], ready[2];
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(gate[1]);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
        for (int i = 1; i < kExtra; ++i) {
            threads.emplace_back([&] {
                char b;
                while (::read(gate[0], &b, 1) < 0) {
                }
            });
        }
        char b = 1;
        (void)!::write(ready[1], &b, 1);
        while (::read(gate[0], &b, 1) < 0) {
        }
        ::_exit(0);  // the blocked threads end with the process
    }
    ::close(ready[1]);
    char b;
    ASSERT_EQ(::read(ready[0], &b, 1), 1);

    ProcFs procFs;
    ThreadCpuHistory history;
    SystemClock clock;
    ThreadResult first = queryThreads(procFs, clock, history, child);
    ASSERT_TRUE(first.state.isAvailable());
    EXPECT_EQ(first.threads.size(), static_cast<size_t>(kExtra + 1));
    EXPECT_EQ(first.summary.threads, kExtra + 1);

    // Wait for the spinner to gather CPU time (not wall time): its process's own figure grows.
    double best = 0.0;
    for (int attempt = 0; attempt < 200 && best < 90.0; ++attempt) {
        ::usleep(20'000);
        ThreadResult next = queryThreads(procFs, clock, history, child);
        for (const ThreadInfo &t : next.threads) {
            best = std::max(best, t.cpu_percent);
        }
    }
    EXPECT_GE(best, 90.0);

    ::close(gate[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace quillmoor::native
