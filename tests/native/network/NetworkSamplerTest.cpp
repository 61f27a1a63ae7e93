#include "network/NetworkSampler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeClock.h"
#include "FakeProcTree.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
constexpr uint64_t kMs = 1'000'000;
const std::string kTool = "/opt/quillmoor/libexec/quillmoor-netstat";

// One fake tool: the test writes its output into a pipe and decides when it has exited.
struct FakeToolState {
    int32_t pid = 0;
    int writeFd = -1;
    bool exited = false;
    bool stopped = false;
    std::vector<std::string> argv;

    void write(const std::string &text) const {
        ASSERT_EQ(::write(writeFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
};

class FakeTool final : public NetworkToolProcess {
public:
    FakeTool(std::shared_ptr<FakeToolState> state, int readFd) : state_(std::move(state)), readFd_(readFd) {}
    ~FakeTool() override { ::close(readFd_); }
    int32_t pid() const noexcept override { return state_->pid; }
    int stdoutFd() const noexcept override { return readFd_; }
    bool hasExited() const noexcept override { return state_->exited; }
    void stop() noexcept override {
        state_->stopped = true;
        ::close(state_->writeFd);
    }

private:
    std::shared_ptr<FakeToolState> state_;
    int readFd_;
};

class FakeLauncher final : public NetworkToolLauncher {
public:
    NetworkToolLaunch launch(const std::vector<std::string> &argv) override {
        if (nextError != 0) {
            return {nullptr, nextError};
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return {nullptr, errno};
        }
        auto state = std::make_shared<FakeToolState>();
        state->pid = 5000 + static_cast<int32_t>(tools.size());
        state->writeFd = fds[1];
        state->argv = argv;
        tools.push_back(state);
        return {std::make_unique<FakeTool>(state, fds[0]), 0};
    }

    FakeToolState &current() { return *tools.back(); }

    int nextError = 0;
    std::vector<std::shared_ptr<FakeToolState>> tools;
};

class NetworkSamplerTest : public ::testing::Test {
protected:
    NetworkSamplerTest() : sampler(kTool, launcher, clock) {}

    // The reader runs on its own thread: wait (bounded) until the sampler has taken `count` samples.
    void waitForSamples(uint64_t count, uint64_t intervalMs = 1000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sampler.samplesTaken() < count) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no sample arrived";
            sampler.latestRatesByPid(intervalMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Waits until the reader has seen what was written, judged by the status it leads to.
    void waitForStatus(NetworkSamplerStatus status) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sampler.status() != status) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "status never became " << static_cast<int>(status);
            sampler.latestRatesByPid(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    FakeClock clock;
    FakeLauncher launcher;
    NetworkSampler sampler;
};

TEST_F(NetworkSamplerTest, StartsTheToolWithItsIntervalAndRestartsOnlyWhenTheWholeSecondsChange) {
    struct Step {
        uint64_t pollingMs;
        size_t launches;
        std::string secondsArg;
    };
    const std::vector<Step> steps = {
        {1000, 1, "1"}, {1500, 1, "1"}, {400, 1, "1"}, {1999, 1, "1"}, {2000, 2, "2"}, {2999, 2, "2"}, {1000, 3, "1"},
    };
    for (const Step &step : steps) {
        EXPECT_TRUE(sampler.latestRatesByPid(step.pollingMs).empty());
        ASSERT_EQ(launcher.tools.size(), step.launches) << step.pollingMs;
        EXPECT_EQ(launcher.current().argv, (std::vector<std::string>{kTool, "-s", step.secondsArg}));
    }
    for (size_t i = 0; i + 1 < launcher.tools.size(); ++i) {
        EXPECT_TRUE(launcher.tools[i]->stopped);
    }
}

TEST_F(NetworkSamplerTest, RestartsWhenSamplesStopComing) {
    struct Case {
        uint64_t pollingMs;
        uint64_t limitMs;
    };
    for (const Case &c : std::vector<Case>{{1000, 10000}, {5000, 20000}, {20000, 80000}}) {
        FakeLauncher caseLauncher;
        NetworkSampler caseSampler(kTool, caseLauncher, clock);
        caseSampler.latestRatesByPid(c.pollingMs);
        clock.advance(c.limitMs * kMs);
        caseSampler.latestRatesByPid(c.pollingMs);
        EXPECT_EQ(caseLauncher.tools.size(), 1u) << c.pollingMs;  // at the limit: not yet
        clock.advance(1 * kMs);
        caseSampler.latestRatesByPid(c.pollingMs);
        EXPECT_EQ(caseLauncher.tools.size(), 2u) << c.pollingMs;
        // The restart is the new reference point.
        clock.advance(c.limitMs * kMs);
        caseSampler.latestRatesByPid(c.pollingMs);
        EXPECT_EQ(caseLauncher.tools.size(), 2u) << c.pollingMs;
    }
}

TEST_F(NetworkSamplerTest, ASampleResetsTheStallTimer) {
    sampler.latestRatesByPid(1000);
    clock.advance(9000 * kMs);
    launcher.current().write(",bytes_in,bytes_out,\na.1,1,1,\n,bytes_in,bytes_out,\n");
    waitForSamples(1);
    clock.advance(9000 * kMs);  // 18 s after the start, 9 s after the sample
    sampler.latestRatesByPid(1000);
    EXPECT_EQ(launcher.tools.size(), 1u);
}

// On a machine where no process has traffic the tool writes headers only: each is a finished, empty
// block, so the stream is healthy and is not restarted as stalled.
TEST_F(NetworkSamplerTest, HeaderOnlyBlocksKeepTheStreamAlive) {
    sampler.latestRatesByPid(1000);
    launcher.current().write(",bytes_in,bytes_out,\n");  // opens the first block
    for (uint64_t block = 1; block <= 4; ++block) {
        clock.advance(9000 * kMs);  // 36 s in all, each block within the 10 s limit
        launcher.current().write(",bytes_in,bytes_out,\n");
        waitForSamples(block);
        EXPECT_TRUE(sampler.latestRatesByPid(1000).empty());
    }
    EXPECT_EQ(launcher.tools.size(), 1u);
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::active);
}

TEST_F(NetworkSamplerTest, RestartsAToolThatExited) {
    sampler.latestRatesByPid(1000);
    launcher.current().exited = true;
    sampler.latestRatesByPid(1000);
    ASSERT_EQ(launcher.tools.size(), 2u);
    EXPECT_TRUE(launcher.tools[0]->stopped);
}

TEST_F(NetworkSamplerTest, RatesAppearFromTheSecondSample) {
    EXPECT_TRUE(sampler.latestRatesByPid(1000).empty());
    launcher.current().write(",bytes_in,bytes_out,\nclient.42,1000,2000,\nother.43,5,5,\n,bytes_in,bytes_out,\n");
    waitForSamples(1);
    EXPECT_TRUE(sampler.latestRatesByPid(1000).empty());
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::active);

    clock.advance(1000 * kMs);
    launcher.current().write("client.42,3000,2500,\n,bytes_in,bytes_out,\n");
    waitForSamples(2);
    NetworkRateMap rates = sampler.latestRatesByPid(1000);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_DOUBLE_EQ(rates[42].rx_bytes_per_sec, 2000.0);
    EXPECT_DOUBLE_EQ(rates[42].tx_bytes_per_sec, 500.0);
    EXPECT_EQ(rates[42].rx_total_bytes, 3000u);
    EXPECT_EQ(rates[42].tx_total_bytes, 2500u);
    // Nothing new: the same rates again.
    EXPECT_EQ(sampler.latestRatesByPid(1000).size(), 1u);
}

TEST_F(NetworkSamplerTest, ReportsWhyThereAreNoFigures) {
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::disabled);

    struct Case {
        int error;
        NetworkSamplerStatus status;
    };
    for (const Case &c : std::vector<Case>{{ENOENT, NetworkSamplerStatus::missingTool},
                                           {ENOTDIR, NetworkSamplerStatus::missingTool},
                                           {EACCES, NetworkSamplerStatus::commandFailed},
                                           {ENOEXEC, NetworkSamplerStatus::commandFailed}}) {
        launcher.nextError = c.error;
        EXPECT_TRUE(sampler.latestRatesByPid(1000).empty());
        EXPECT_EQ(sampler.status(), c.status) << c.error;
    }
    launcher.nextError = 0;

    // A tool that starts but exits without a line keeps the failure showing.
    sampler.latestRatesByPid(1000);
    launcher.current().exited = true;
    sampler.latestRatesByPid(1000);
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::commandFailed);

    // Garbage only: the output cannot be parsed.
    launcher.current().write("Segmentation fault\n\xff\xfe\n");
    waitForStatus(NetworkSamplerStatus::parseFailed);
    // ... and the failure outlives the restart until a stream proves healthy.
    launcher.current().exited = true;
    sampler.latestRatesByPid(1000);
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::parseFailed);

    // A header is a healthy stream even without traffic.
    launcher.current().write(",bytes_in,bytes_out,\n");
    waitForStatus(NetworkSamplerStatus::active);

    sampler.shutdown();
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::disabled);
    EXPECT_TRUE(launcher.current().stopped);
}

TEST_F(NetworkSamplerTest, AnOldFailureIsForgottenOnceAStreamProvesHealthy) {
    launcher.nextError = ENOENT;
    sampler.latestRatesByPid(1000);
    ASSERT_EQ(sampler.status(), NetworkSamplerStatus::missingTool);
    launcher.nextError = 0;
    sampler.latestRatesByPid(1000);
    launcher.current().write(",bytes_in,bytes_out,\n");
    waitForStatus(NetworkSamplerStatus::active);

    // A restart of a healthy stream (here for a new interval) must not bring the old failure back.
    sampler.latestRatesByPid(2000);
    ASSERT_EQ(launcher.tools.size(), 2u);
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::active);
}

TEST_F(NetworkSamplerTest, AStallWithoutOutputIsAFailure) {
    sampler.latestRatesByPid(1000);
    clock.advance(10001 * kMs);
    sampler.latestRatesByPid(1000);
    EXPECT_EQ(launcher.tools.size(), 2u);
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::commandFailed);
}

ProcessRecord record(int32_t pid, int32_t ppid, double cpu, std::string name = "x", std::string exe = "",
                     uint64_t startTicks = 100) {
    ProcessRecord r;
    r.pid = pid;
    r.ppid = ppid;
    r.cpu_percent = cpu;
    r.name = std::move(name);
    r.executable_path = std::move(exe);
    r.start_time_ticks = startTicks;
    return r;
}

TEST_F(NetworkSamplerTest, RestartsAToolThatRunsHotForFivePolls) {
    sampler.latestRatesByPid(2000);
    const int32_t tool = launcher.current().pid;
    // A shell running the tool names it only in its arguments, read from the tree the sampler is given.
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = tool + 100, .ppid = tool, .comm = "sh", .starttimeTicks = 100,
                                .argv = {"sh", "-c", kTool + " -s 2"}});
    tree.addProcess(FakeProcess{.pid = tool + 101, .ppid = tool, .comm = "sh", .starttimeTicks = 100,
                                .argv = {"sh", "-c", "something else"}});
    const std::vector<ProcessRecord> hotByName = {record(1, 1, 0), record(tool, 1, 95.0, "quillmoor-netstat")};
    const std::vector<ProcessRecord> hotByPath = {record(1, 1, 0), record(tool, 1, 80.0, "renamed", kTool)};
    const std::vector<ProcessRecord> hotChild = {record(1, 1, 0), record(tool, 1, 1.0),
                                                 record(tool + 100, tool, 99.0, "sh", "/bin/sh")};
    const std::vector<ProcessRecord> cool = {record(1, 1, 0), record(tool, 1, 79.9, "quillmoor-netstat")};
    // Hot, but not ours: another copy of the tool outside the child's tree.
    const std::vector<ProcessRecord> stranger = {record(1, 1, 0), record(tool, 1, 0.0),
                                                 record(77, 1, 99.0, "quillmoor-netstat")};
    // A parent loop must not hang the walk.
    const std::vector<ProcessRecord> loop = {record(80, 81, 99.0, "quillmoor-netstat"), record(81, 80, 0.0)};
    // A hot child whose arguments do not name the tool, and one whose pid now belongs to another
    // process (the tree's process started elsewhen) than the record's.
    const std::vector<ProcessRecord> otherChild = {record(1, 1, 0), record(tool, 1, 1.0),
                                                   record(tool + 101, tool, 99.0, "sh", "/bin/sh")};
    const std::vector<ProcessRecord> reusedPid = {record(1, 1, 0), record(tool, 1, 1.0),
                                                  record(tool + 100, tool, 99.0, "sh", "/bin/sh", 99)};

    const auto restartsAfterFivePolls = [&](const std::vector<ProcessRecord> &records) {
        FakeLauncher caseLauncher;
        NetworkSampler caseSampler(kTool, caseLauncher, clock, tree.root());
        caseSampler.latestRatesByPid(2000);
        std::vector<ProcessRecord> adjusted = records;
        for (ProcessRecord &r : adjusted) {
            if (r.pid == tool) r.pid = caseLauncher.current().pid;
            if (r.ppid == tool) r.ppid = caseLauncher.current().pid;
        }
        for (int poll = 1; poll <= 4; ++poll) caseSampler.recoverIfStuck(adjusted);
        EXPECT_EQ(caseLauncher.tools.size(), 1u);
        caseSampler.recoverIfStuck(adjusted);
        if (caseLauncher.tools.size() != 2u) return false;
        EXPECT_EQ(caseLauncher.current().argv.back(), "2");  // restarted with the stored interval
        return true;
    };
    EXPECT_TRUE(restartsAfterFivePolls(hotByName));
    EXPECT_TRUE(restartsAfterFivePolls(hotByPath));
    EXPECT_TRUE(restartsAfterFivePolls(hotChild));
    EXPECT_FALSE(restartsAfterFivePolls(otherChild));
    EXPECT_FALSE(restartsAfterFivePolls(reusedPid));

    // Four hot polls, a cool one, four more: never five in a row.
    for (int poll = 1; poll <= 4; ++poll) sampler.recoverIfStuck(hotByName);
    sampler.recoverIfStuck(cool);
    for (int poll = 1; poll <= 4; ++poll) sampler.recoverIfStuck(hotByName);
    for (const auto *records : {&stranger, &loop}) {
        for (int poll = 1; poll <= 10; ++poll) sampler.recoverIfStuck(*records);
    }
    EXPECT_EQ(launcher.tools.size(), 1u);
}

}  // namespace
}  // namespace quillmoor::native
