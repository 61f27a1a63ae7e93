// Processes holding files of a file system that stopped answering the helper (a FUSE server that stalls
// every request of the helper's threads and lets the kernel keep no attributes, so that any look at the
// file asks it), and processes whose main thread has ended: the real helper answers for them in full,
// signals them, and goes on serving everybody else.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <variant>
#include <unistd.h>
#include <vector>

#include "Control/ProcessControlCodec.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"
#include "StallingFuseMount.h"
#include "ThreadSanitizerBuild.h"

namespace quillmoor::helpertest {
namespace {

using quillmoor::testing::StallingFuseMount;

using core::HelperOperation;

constexpr uid_t kOtherUser = 61400;

// A child that keeps `path` open as descriptor `kHeldFd` and nothing else past the standard three; killed
// and reaped at the end of its scope.
class HoldingProcess {
public:
    static constexpr int kHeldFd = 100;

    explicit HoldingProcess(const std::string &path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool held = fd >= 0 && ::dup2(fd, kHeldFd) == kHeldFd;
            const char answer = held ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            // What the test holds (the FUSE device among it) is not this process's to keep.
            ::close_range(3, kHeldFd - 1, 0);
            ::close_range(kHeldFd + 1, ~0U, 0);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~HoldingProcess() { kill(); }
    HoldingProcess(const HoldingProcess &) = delete;
    HoldingProcess &operator=(const HoldingProcess &) = delete;

    pid_t pid() const { return pid_; }
    bool holds() const { return held_; }
    // The wait status once it has ended (after being killed, if it was not already).
    int kill() {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
        return status_;
    }
    int reap() {
        if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) pid_ = -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
    int status_ = 0;
};

// The answer, or why there is none.
std::variant<core::HelperQueryCodec::Files, std::string> filesOf(const std::string &socketPath, pid_t pid) {
    const auto reply = roundTrip(socketPath, requestFor(HelperOperation::queryFiles, pid, startTimeOf(pid)));
    if (!reply) return std::string("no reply");
    if (reply->error) return reply->error->message.toStdString();
    const auto files = reply->result ? core::HelperQueryCodec::decodeFiles(*reply->result) : std::nullopt;
    if (!files) return std::string("an undecodable reply");
    return *files;
}

TEST(HelperHungFiles, AHundredFilesQueriesOfAProcessHoldingAHungFileAreAnsweredAndItCanStillBeKilled) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    FakePolkit polkit;
    ASSERT_TRUE(polkit.ready());
    polkit.answer(QString::fromLatin1(core::HelperConstants::inspectAction), FakePolkit::Answer::yes);
    // Started first, so it ends last: a thread of it waiting on the mount could not end before the
    // mount's connection is aborted.
    HelperProcess helper({"DBUS_SYSTEM_BUS_ADDRESS=" + polkit.address()});
    SleepingChild otherUsersProcess(kOtherUser);
    StallingFuseMount mount("/bin/sleep", 1, StallingFuseMount::Caching::nothing);
    if (!mount.error().empty()) GTEST_SKIP() << "no FUSE mount here: " << mount.error();
    HoldingProcess holder(mount.filePath(0));
    ASSERT_TRUE(holder.holds());
    mount.stopAnsweringProcess(helper.pid());

    // Ten clients at once, ten queries each.
    std::vector<std::future<std::vector<std::string>>> clients;
    for (int client = 0; client < 10; ++client) {
        clients.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> faults;
            for (int i = 0; i < 10; ++i) {
                const auto answer = filesOf(helper.socketPath(), holder.pid());
                const auto *files = std::get_if<core::HelperQueryCodec::Files>(&answer);
                if (files == nullptr || !files->state.isAvailable() || !files->data) {
                    faults.push_back(files == nullptr ? std::get<std::string>(answer)
                                                      : core::HelperQueryCodec::describe(files->state).toStdString());
                    continue;
                }
                const auto held = std::find_if(files->data->begin(), files->data->end(),
                                               [](const auto &row) { return row.fd == HoldingProcess::kHeldFd; });
                if (held == files->data->end() || held->path.toStdString() != mount.filePath(0) || held->kind != "file") {
                    faults.push_back("the hung file is missing or wrong");
                }
            }
            return faults;
        }));
    }
    for (auto &client : clients) {
        EXPECT_EQ(client.get(), std::vector<std::string>{});
    }
    EXPECT_EQ(mount.heldOpens(), 0) << "the helper waited on the hung file system";

    // Root's SIGKILL reaches it.
    const auto killed = roundTrip(helper.socketPath(), requestFor(HelperOperation::sendProcessSignal, holder.pid(),
                                                                  startTimeOf(holder.pid()), 1));
    ASSERT_TRUE(killed && killed->result);
    const auto outcome = core::ProcessControlCodec::decodeObject(*killed->result);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind(), core::ProcessControlOutcome::Kind::success);
    const int status = holder.reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Another user's queries of its own processes are answered.
    for (const HelperOperation operation : {HelperOperation::queryFiles, HelperOperation::queryArguments}) {
        const auto reply = roundTripAsUid(kOtherUser, helper.socketPath(),
                                          requestFor(operation, otherUsersProcess.pid(), otherUsersProcess.startTime()));
        ASSERT_TRUE(reply) << core::helperOperationName(operation);
        EXPECT_FALSE(reply->error) << core::helperOperationName(operation);
    }
    EXPECT_TRUE(helper.alive());
}

// A process whose main thread has exited while a second thread holds eight descriptors: the helper lists
// them and reads its arguments through the live thread.
TEST(HelperEndedMainThread, AProcessWhoseMainThreadExitedShowsItsFilesAndArguments) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper runs as root";
    if (testing::kUnderThreadSanitizer) {
        GTEST_SKIP() << "the child starts a thread after a fork from a process with threads, which ThreadSanitizer "
                        "does not support";
    }
    HelperProcess helper;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        for (int fd = 50; fd < 58; ++fd) {
            const int opened = ::open("/dev/null", O_RDONLY);
            if (opened < 0 || ::dup2(opened, fd) != fd) ::_exit(1);
            ::close(opened);
        }
        std::thread([] {
            for (;;) ::pause();
        }).detach();
        ::close(ready[0]);
        ::close(ready[1]);
        ::syscall(SYS_exit, 0);  // this thread only
    }
    ::close(ready[1]);
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    // Until the main thread is a zombie, the process's own folder would still do.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text;
        std::getline(stat, text);
        if (text.find(") Z ") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream cmdline("/proc/self/cmdline");
    std::string ownArguments;
    std::getline(cmdline, ownArguments, '\0');

    const auto answer = filesOf(helper.socketPath(), child);
    const auto *files = std::get_if<core::HelperQueryCodec::Files>(&answer);
    const auto arguments = roundTrip(helper.socketPath(), requestFor(HelperOperation::queryArguments, child, startTimeOf(child)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(files && files->data) << (files ? "no files" : std::get<std::string>(answer));
    EXPECT_TRUE(files->state.isAvailable());
    int held = 0;
    for (const auto &row : *files->data) held += row.fd >= 50 && row.fd < 58 && row.path == "/dev/null" ? 1 : 0;
    EXPECT_EQ(held, 8);
    ASSERT_TRUE(arguments && arguments->result);
    const auto text = core::HelperQueryCodec::decodeArguments(*arguments->result);
    ASSERT_TRUE(text && text->data);
    EXPECT_TRUE(text->data->startsWith(QString::fromStdString(ownArguments))) << text->data->toStdString();
}

}  // namespace
}  // namespace quillmoor::helpertest
