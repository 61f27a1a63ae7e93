#include "platform/SpawnedProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FakeProcTree.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::TempDir;

std::string writeScript(const TempDir &dir, const std::string &name, const std::string &body) {
    std::string path = dir.path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
}

// Reads one line from the child's output, waiting at most 30 s.
std::string readLine(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

// Pids whose stat names `group` as their process group, zombies included.
std::vector<int32_t> membersOfGroup(int32_t group) {
    ProcFs proc;
    std::vector<int32_t> members;
    std::string stat;
    for (int32_t pid : proc.listPids()) {
        if (proc.readFile(std::to_string(pid) + "/stat", stat) != 0) continue;
        size_t close = stat.rfind(')');
        int32_t ppid = 0;
        int32_t pgrp = 0;
        char state = 0;
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 &&
            pgrp == group) {
            members.push_back(pid);
        }
    }
    return members;
}

TEST(SpawnedProcessTest, RefusesARelativeProgram) {
    SpawnedProcess process;
    EXPECT_EQ(process.start({"sh", "-c", "true"}), EINVAL);
    EXPECT_FALSE(process.started());
}

TEST(SpawnedProcessTest, ReportsAMissingProgram) {
    SpawnedProcess process;
    EXPECT_EQ(process.start({"/nonexistent/quillmoor-netstat", "-s", "1"}), ENOENT);
    EXPECT_FALSE(process.started());
}

TEST(SpawnedProcessTest, StopLeavesNoProcessAndNoZombieOfAToolThatIgnoresSigterm) {
    // Orphans of the group come to us, so the test can see them reaped instead of lingering.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    const std::string pidFile = dir.path() + "/grandchild.pid";
    const std::string tool = writeScript(dir, "stubborn-tool",
                                         "trap '' TERM\n"
                                         "/bin/sh -c 'trap \"\" TERM; while :; do sleep 1; done' &\n"
                                         "echo $! > " + pidFile + "\n"
                                         "echo started\n"
                                         "while :; do sleep 1; done\n");
    SpawnedProcess process;
    ASSERT_EQ(process.start({tool}), 0);
    const int32_t leader = process.pid();
    ASSERT_EQ(readLine(process.stdoutFd()), "started");
    EXPECT_EQ(::getpgid(leader), leader);  // a group of its own
    EXPECT_GE(membersOfGroup(leader).size(), 2u);
    EXPECT_FALSE(process.hasExited());

    process.stop();
    EXPECT_FALSE(process.started());

    // The leader is reaped by stop(); the grandchild was killed and came to us as an orphan.
    errno = 0;
    EXPECT_EQ(::waitpid(leader, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!membersOfGroup(leader).empty() && std::chrono::steady_clock::now() < deadline) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(membersOfGroup(leader).empty());
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(SpawnedProcessTest, AToolThatExitsOnItsOwnIsSeenAndReaped) {
    TempDir dir;
    const std::string tool = writeScript(dir, "short-tool", "read line\necho done\n");
    SpawnedProcess process;
    ASSERT_EQ(process.start({tool}), 0);
    const int32_t pid = process.pid();
    process.closeInput();  // `read` sees the end of its input
    EXPECT_EQ(readLine(process.stdoutFd()), "done");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!process.hasExited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(process.hasExited());
    EXPECT_TRUE(process.hasExited());  // asking does not reap
    process.stop();
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The group may be signalled only while the leader's pid is still ours: a zombie we hold counts, a
// child someone else reaped does not.
TEST(SpawnedProcessTest, TheLeaderCountsAsUnreapedOnlyUntilItIsReaped) {
    TempDir dir;
    const std::string tool = writeScript(dir, "quick-tool", "exit 0\n");
    auto exitedTool = [&](SpawnedProcess &process) {
        EXPECT_EQ(process.start({tool}), 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!process.hasExited() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    {
        SpawnedProcess process;
        exitedTool(process);
        EXPECT_TRUE(process.leaderUnreaped());  // a zombie we hold
        process.stop();
        EXPECT_FALSE(process.leaderUnreaped());
    }
    // A host that ignores SIGCHLD has its children reaped at exit, behind our back: run that in a fork.
    // This tool lingers a moment, so that it is still there when start() opens its pidfd.
    const std::string lingeringTool = writeScript(dir, "lingering-tool", "sleep 0.3\nexit 0\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGCHLD, SIG_IGN);
        SpawnedProcess process;
        if (process.start({lingeringTool}) != 0) {
            ::_exit(2);
        }
        for (int i = 0; i < 3000 && process.leaderUnreaped(); ++i) {
            ::usleep(10000);
        }
        const bool reapedBehindOurBack = !process.leaderUnreaped();
        process.stop();
        ::_exit(reapedBehindOurBack ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quillmoor::native
