// Processes whose executables sit on a file system that stopped answering (a FUSE mount whose server
// hung) must not spoil the real helper's answers about anybody else's process.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"
#include "StallingFuseMount.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;

// Runs `program` as "sleep 300" and returns once the process runs it; killed at the end of its scope.
class ProgramChild {
public:
    explicit ProgramChild(const std::string &program) {
        pid_ = ::fork();
        if (pid_ == 0) {
            char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("300"), nullptr};
            ::execve(program.c_str(), argv, environ);
            ::_exit(127);
        }
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 1000 && !running(exe, program); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ProgramChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ProgramChild(const ProgramChild &) = delete;
    ProgramChild &operator=(const ProgramChild &) = delete;
    pid_t pid() const { return pid_; }

private:
    static bool running(const std::string &exe, const std::string &program) {
        char target[4096];
        const ssize_t length = ::readlink(exe.c_str(), target, sizeof target);
        return length > 0 && std::string(target, static_cast<size_t>(length)) == program;
    }
    pid_t pid_ = -1;
};

TEST(HelperHungExecutables, TwentyOnOneHungDeviceLeaveARootSleepsAnswerWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
    constexpr int kStuck = 20;
    // Started first, so it ends last: a thread of it waiting on the hung mount would not let it end
    // before the mount's connection is aborted.
    HelperProcess helper;
    SleepingChild rootSleep;
    // Twenty programs under names of their own on one mount, started while its server answers.
    StallingFuseMount mount("/bin/sleep", kStuck);
    if (!mount.error().empty()) GTEST_SKIP() << "no FUSE mount here: " << mount.error();
    std::vector<std::unique_ptr<ProgramChild>> stuck;
    for (int i = 0; i < kStuck; ++i) {
        stuck.push_back(std::make_unique<ProgramChild>(mount.filePath(i)));
        ASSERT_GT(startTimeOf(stuck.back()->pid()), 0u) << i;
    }
    mount.stopAnswering();

    // Each stuck program's security answer comes without its file's facts.
    std::vector<std::future<std::optional<core::HelperQueryCodec::Security>>> answers;
    for (const auto &child : stuck) {
        answers.push_back(std::async(std::launch::async, [&, pid = child->pid()] { return securityOf(helper.socketPath(), pid); }));
    }
    for (int i = 0; i < kStuck; ++i) {
        const auto answer = answers[i].get();
        ASSERT_TRUE(answer) << i;
        ASSERT_TRUE(answer->state.isAvailable()) << i;
        ASSERT_TRUE(answer->data) << i;
        EXPECT_EQ(answer->data->signingStatus.toStdString(), "unknown") << i;
    }
    ASSERT_GT(mount.heldOpens(), 0) << "nothing waited on the hung mount";

    // A process on another device is answered in full while those files still hang.
    const auto sleep = securityOf(helper.socketPath(), rootSleep.pid());
    EXPECT_GT(mount.heldOpens(), 0);
    ASSERT_TRUE(sleep && sleep->data);
    EXPECT_TRUE(sleep->state.isAvailable());
    EXPECT_NE(sleep->data->signingStatus.toStdString(), "unknown");
    EXPECT_TRUE(helper.alive());
}

}  // namespace
}  // namespace quillmoor::helpertest
