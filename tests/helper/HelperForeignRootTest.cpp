// A process whose root folder is a file system that answers everybody but the helper: a FUSE mount that
// it chrooted into, root's with allow_other, or one its user mounted in a namespace of their own under
// overlayfs. Every look at it must ask that file system nothing, and leave everybody else's answers whole.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// "signed" or "unsigned" when the answer holds its program's file facts; "unknown" when they were not
// had in time.
std::string signingStatusOf(const std::string &socket, pid_t pid) {
    const auto answer = securityOf(socket, pid);
    return answer && answer->data ? answer->data->signingStatus.toStdString() : "no answer";
}

bool whole(const std::string &status) { return status == "signed" || status == "unsigned"; }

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
        const std::string status = signingStatusOf(helper.socketPath(), rooted.pid());
        EXPECT_TRUE(whole(status)) << round << ": " << status;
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
        const std::string status = signingStatusOf(helper.socketPath(), pid);
        EXPECT_TRUE(whole(status)) << pid << ": " << status;
    }
    EXPECT_TRUE(helper.alive());
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, HelperForeignRoots,
    ::testing::Values(Case{"RootsAllowOtherMount", FuseRootedProcess::Mount::hostAllowOther, 0},
                      Case{"ANamespaceUsersOwnMountUnderOverlay", FuseRootedProcess::Mount::ownNamespaceOverlay, kOtherUser},
                      Case{"RootsOwnMountUnderOverlayInANamespace", FuseRootedProcess::Mount::ownNamespaceOverlay, 0}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quillmoor::helpertest
