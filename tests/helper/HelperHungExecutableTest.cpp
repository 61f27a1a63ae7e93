// Processes whose executables sit on a file system that stopped answering (a FUSE mount whose server
// hung) must not spoil the real helper's answers about anybody else's process, nor keep a client that
// runs from one from being answered.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Helper/HelperFrameIO.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"
#include "StallingFuseMount.h"

namespace quillmoor::helpertest {
namespace {

using quillmoor::testing::StallingFuseMount;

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

// Whether a security answer came. A program on a hung file system is answered without its file facts once
// the query's 2 s for them are up; on a slow machine the request's 4 s can run out first, and the query is
// asked again (its file is then known to hang, and the answer comes at once).
bool answered(const std::string &signingStatus) { return signingStatus != "no answer"; }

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
        answers.push_back(std::async(std::launch::async, [&, pid = child->pid()] {
            return settledSecurityOf(helper.socketPath(), pid, answered);
        }));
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
    const auto sleep = settledSecurityOf(helper.socketPath(), rootSleep.pid());
    EXPECT_GT(mount.heldOpens(), 0);
    ASSERT_TRUE(sleep && sleep->data);
    EXPECT_TRUE(sleep->state.isAvailable());
    EXPECT_NE(sleep->data->signingStatus.toStdString(), "unknown");
    EXPECT_TRUE(helper.alive());
}

// Sixteen devices never seen to answer hang, then nine that answered once hang too: a root sleep, whose
// program lies on the device of the installed programs, is still answered in full, each time.
TEST(HelperHungExecutables, DevicesThatAnsweredOnceAndThenHangLeaveTheInstalledProgramsTheirLane) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
    constexpr int kNeverSeen = 16;
    constexpr int kSeenOnce = 9;
    HelperProcess helper;
    SleepingChild rootSleep;
    std::vector<std::unique_ptr<StallingFuseMount>> mounts;
    std::vector<std::unique_ptr<ProgramChild>> programs;
    for (int i = 0; i < kNeverSeen + kSeenOnce; ++i) {
        mounts.push_back(std::make_unique<StallingFuseMount>("/bin/sleep", 1));
        if (!mounts.back()->error().empty()) GTEST_SKIP() << "no FUSE mount here: " << mounts.back()->error();
        programs.push_back(std::make_unique<ProgramChild>(mounts.back()->filePath(0)));
        ASSERT_GT(startTimeOf(programs.back()->pid()), 0u) << i;
    }
    // The signing statuses of `count` programs from `first`, asked at once, each until `settled` holds.
    const auto securityOfAll = [&](int first, int count, const std::function<bool(const std::string &)> &settled) {
        std::vector<std::future<std::optional<core::HelperQueryCodec::Security>>> answers;
        for (int i = first; i < first + count; ++i) {
            answers.push_back(std::async(std::launch::async, [&, pid = programs[i]->pid()] {
                return settledSecurityOf(helper.socketPath(), pid, settled);
            }));
        }
        std::vector<std::string> statuses;
        for (auto &answer : answers) statuses.push_back(signingStatusOf(answer.get()));
        return statuses;
    };
    // The nine answer once, their programs' file facts and all (however long a slow machine takes to work
    // them out the first time): each device is one seen to answer.
    for (const std::string &status : securityOfAll(kNeverSeen, kSeenOnce, holdsFileFacts)) {
        EXPECT_TRUE(holdsFileFacts(status)) << status;
    }
    // The sixteen hang, eight at a time, so that each one's thread is left behind.
    for (int i = 0; i < kNeverSeen; ++i) mounts[i]->stopAnswering();
    for (int wave = 0; wave < 2; ++wave) {
        for (const std::string &status : securityOfAll(wave * 8, 8, answered)) EXPECT_EQ(status, "unknown");
    }
    // Then the nine.
    for (int i = kNeverSeen; i < kNeverSeen + kSeenOnce; ++i) mounts[i]->stopAnswering();
    for (const std::string &status : securityOfAll(kNeverSeen, kSeenOnce, answered)) EXPECT_EQ(status, "unknown");

    for (int round = 0; round < 3; ++round) {
        const auto sleep = settledSecurityOf(helper.socketPath(), rootSleep.pid());
        ASSERT_TRUE(sleep && sleep->data) << round;
        EXPECT_NE(sleep->data->signingStatus.toStdString(), "unknown") << round;
    }
    EXPECT_TRUE(helper.alive());
    programs.clear();  // before their mounts end
}

// A client whose own program lies on a mount that answers everybody but the helper (its user serves it):
// the helper names the client by its exe link's text and asks that file system nothing, so the client's
// connection is served like any other instead of waiting there for ever.
TEST(HelperHungExecutables, AClientRunningFromAStalledMountIsAnswered) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
    HelperProcess helper;
    // Perl under a name of its own on the mount; every look at a file there goes to the server.
    StallingFuseMount mount("/usr/bin/perl", 1, StallingFuseMount::Caching::nothing);
    if (!mount.error().empty()) GTEST_SKIP() << "no FUSE mount here: " << mount.error();
    mount.stopAnsweringProcess(helper.pid());
    const std::string frame = core::HelperFrameIO::encode(requestFor(HelperOperation::ping, 0, 0).encode());
    std::string hex;
    for (const unsigned char byte : frame) {
        constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    // It says whether a reply frame came; the alarm only ends a client the helper never answers.
    const std::string script =
        "use Socket; alarm 60; socket(my $s, AF_UNIX, SOCK_STREAM, 0) or die; "
        "connect($s, pack_sockaddr_un($ARGV[0])) or die; syswrite($s, pack('H*', $ARGV[1])); "
        "print(sysread($s, my $reply, 4) == 4 ? 'answered' : 'closed');";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t client = ::fork();
    if (client == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const std::string program = mount.filePath(0);
        ::execl(program.c_str(), "perl", "-e", script.c_str(), helper.socketPath().c_str(), hex.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[64];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(client, nullptr, 0);
    EXPECT_EQ(said, "answered");
    EXPECT_EQ(mount.heldOpens(), 0) << "the helper asked the client's program's file system";
    EXPECT_TRUE(helper.alive());
}

}  // namespace
}  // namespace quillmoor::helpertest
