// A process whose root folder is a file system that answers everybody but the helper: a FUSE mount that
// it chrooted into, root's with allow_other, or one its user mounted in a namespace of their own under
// overlayfs. Every look at it must ask that file system nothing, and leave everybody else's answers whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FuseRootedProcess.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;
using quillmoor::testing::FuseRootedProcess;

constexpr uid_t kOtherUser = 65534;

// An installed program other than sleep, as root; killed at the end of its scope.
class RootPerl {
public:
    RootPerl() {
        pid_ = ::fork();
        if (pid_ == 0) {
            char *const argv[] = {const_cast<char *>("perl"), const_cast<char *>("-e"), const_cast<char *>("sleep 300"),
                                  nullptr};
            ::execve("/usr/bin/perl", argv, environ);
            ::_exit(127);
        }
        eventually([this] {
            char target[256];
            const ssize_t n = ::readlink(("/proc/" + std::to_string(pid_) + "/exe").c_str(), target, sizeof target);
            return n > 0 && std::string(target, static_cast<size_t>(n)) == "/usr/bin/perl";
        });
    }
    ~RootPerl() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    RootPerl(const RootPerl &) = delete;
    RootPerl &operator=(const RootPerl &) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The status once the program's file facts are in; a lane that a stalled file system holds never gets there.
std::string settledSigningStatusOf(const std::string &socket, pid_t pid) {
    return signingStatusOf(settledSecurityOf(socket, pid));
}

struct Case {
    const char *name;
    FuseRootedProcess::Mount mount;
    uid_t uid;
};

class HelperForeignRoots : public ::testing::TestWithParam<Case> {};

TEST_P(HelperForeignRoots, LooksAtAProcessRootedInAStalledMountAskItNothingAndSpoilNoOtherAnswer) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system and changing users needs root";
    const Case &c = GetParam();
    // Started first, so it ends last.
    HelperProcess helper;
    SleepingChild rootSleep;
    SleepingChild otherSleep(kOtherUser);
    RootPerl rootPerl;
    FuseRootedProcess rooted(c.mount, c.uid);
    if (!rooted.error().empty()) GTEST_SKIP() << "no FUSE-rooted process here: " << rooted.error();
    rooted.server().stopAnsweringProcess(helper.pid());

    // Every query of it, twice, as an inspector refreshing makes them: each is answered, its program
    // (perl, installed on the root device) in full.
    for (int round = 0; round < 2; ++round) {
        const std::string status = settledSigningStatusOf(helper.socketPath(), rooted.pid());
        EXPECT_TRUE(holdsFileFacts(status)) << round << ": " << status;
        for (const HelperOperation operation : {HelperOperation::queryFiles, HelperOperation::queryNetwork,
                                                HelperOperation::queryThreads, HelperOperation::queryArguments}) {
            const auto reply = roundTrip(helper.socketPath(), requestFor(operation, rooted.pid(), startTimeOf(rooted.pid())));
            ASSERT_TRUE(reply) << core::helperOperationName(operation);
            EXPECT_FALSE(reply->error) << core::helperOperationName(operation);
        }
    }
    EXPECT_EQ(rooted.server().heldOpens(), 0) << "the helper asked the process's root file system";

    // Everybody else's programs, on the device of the installed programs, are answered in full.
    for (const pid_t pid : {rootSleep.pid(), otherSleep.pid(), rootPerl.pid()}) {
        const std::string status = settledSigningStatusOf(helper.socketPath(), pid);
        EXPECT_TRUE(holdsFileFacts(status)) << pid << ": " << status;
    }
    EXPECT_TRUE(helper.alive());
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, HelperForeignRoots,
    ::testing::Values(Case{"RootsAllowOtherMount", FuseRootedProcess::Mount::hostAllowOther, 0},
                      Case{"ANamespaceUsersOwnMountUnderOverlay", FuseRootedProcess::Mount::ownNamespaceOverlay, kOtherUser},
                      Case{"RootsOwnMountUnderOverlayInANamespace", FuseRootedProcess::Mount::ownNamespaceOverlay, 0}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

// Every path the helper names, as strace sees it trace the file calls of all its threads.
class TracedHelper {
public:
    explicit TracedHelper(pid_t helper) : log_(dir_.path() + "/trace") {
        std::vector<std::string> args = {"strace", "-f", "-qq", "-y", "-e", "trace=%file,openat2", "-o", log_,
                                         "-p", std::to_string(helper)};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&tracer_, "/usr/bin/strace", nullptr, nullptr, argv.data(), environ) != 0) tracer_ = -1;
        // Traced once every thread it has is.
        attached_ = tracer_ > 0 && eventually([helper] {
            const std::string tasks = "/proc/" + std::to_string(helper) + "/task";
            std::error_code error;
            for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
                std::ifstream status(task.path() / "status");
                std::string line;
                while (std::getline(status, line) && line.rfind("TracerPid:", 0) != 0) {
                }
                if (line.empty() || line == "TracerPid:\t0") return false;
            }
            return !error;
        });
    }
    ~TracedHelper() { stop(); }
    TracedHelper(const TracedHelper &) = delete;
    TracedHelper &operator=(const TracedHelper &) = delete;

    bool attached() const { return attached_; }
    // Detaches and returns the trace.
    std::string stop() {
        if (tracer_ > 0) {
            ::kill(tracer_, SIGTERM);
            ::waitpid(tracer_, nullptr, 0);
            tracer_ = -1;
        }
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    OpenTempDir dir_;
    std::string log_;
    pid_t tracer_ = -1;
    bool attached_ = false;
};

// No query looks below a process's root or working folder, whichever process it is about: not by a path
// through /proc, nor relative to a /proc folder it holds open.
TEST(HelperForeignRoots, NoQueryNamesAPathBelowAProcesssRootOrWorkingFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "tracing the helper and changing users needs root";
    if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    HelperProcess helper;
    SleepingChild rootSleep;
    SleepingChild otherSleep(kOtherUser);
    RootPerl rootPerl;
    std::vector<pid_t> targets = {rootSleep.pid(), otherSleep.pid(), rootPerl.pid(), ::getpid()};
    FuseRootedProcess rooted(FuseRootedProcess::Mount::hostAllowOther, 0);
    if (rooted.error().empty()) targets.push_back(rooted.pid());
    TracedHelper traced(helper.pid());
    ASSERT_TRUE(traced.attached());

    for (const pid_t pid : targets) {
        for (const HelperOperation operation : {HelperOperation::queryFiles, HelperOperation::queryNetwork,
                                                HelperOperation::queryThreads, HelperOperation::querySecurity,
                                                HelperOperation::queryArguments}) {
            // Traced, a security query takes most of its 4 s on a slow machine (2 s of them waiting for the
            // program's file facts), and may run out of them: it is asked again then (for a minute at most).
            // What it looked at is in the trace all the same.
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto reply = roundTrip(helper.socketPath(), requestFor(operation, pid, startTimeOf(pid)));
            while (reply && reply->error && reply->error->code == core::HelperProtocolErrorCode::timedOut &&
                   std::chrono::steady_clock::now() < guard) {
                reply = roundTrip(helper.socketPath(), requestFor(operation, pid, startTimeOf(pid)));
            }
            ASSERT_TRUE(reply && !reply->error) << core::helperOperationName(operation) << " pid=" << pid;
        }
    }
    const std::string trace = traced.stop();
    // It traced the queries: each one's executable is looked at through its /proc folder.
    for (const pid_t pid : targets) {
        EXPECT_NE(trace.find("</proc/" + std::to_string(pid) + ">, \"exe\""), std::string::npos) << pid;
    }
    // "/proc/N/root…", "N/root…" relative to /proc, or "root…" relative to a process's folder; the same
    // for a thread's folder and for "cwd".
    const std::regex below(R"((/proc/|"|</proc/)\d+(/task/\d+)?(/|>, ")(root|cwd)("|/))");
    // The root link itself, pinned without a look at what it leads to (O_PATH), tells a root of the
    // process's own from the host's. A call that another thread's call interrupts is written in two
    // lines, its arguments on the first, which ends "<unfinished ...>".
    const std::regex rootPinned(R"(openat\(\d+</proc/\d+>, "root", [A-Z_|]*O_PATH[A-Z_|]*(\)| <unfinished \.\.\.>))");
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(std::regex_search(line, below) && !std::regex_search(line, rootPinned)) << line;
    }
}

}  // namespace
}  // namespace quillmoor::helpertest
