// A user can show any file under a packaged program's name in a mount namespace of their own: the real
// helper must neither vouch for it nor spend itself checking it, and keeps answering for the real one.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;

constexpr const char *kPackaged = "/usr/bin/sleep";

// `file` bound over the packaged sleep in a mount namespace of its own, and run from there as "sleep 300".
class ImpostorSleep {
public:
    explicit ImpostorSleep(const std::string &file) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(file.c_str(), kPackaged, nullptr, MS_BIND, nullptr) != 0) {
                ::_exit(2);
            }
            char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("300"), nullptr};
            ::execve(kPackaged, argv, environ);
            ::_exit(127);
        }
        struct stat wanted {};
        ::stat(file.c_str(), &wanted);
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 1000 && !runs(exe, wanted); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~ImpostorSleep() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ImpostorSleep(const ImpostorSleep &) = delete;
    ImpostorSleep &operator=(const ImpostorSleep &) = delete;
    pid_t pid() const { return pid_; }
    bool running(const std::string &file) const {
        struct stat wanted {};
        return ::stat(file.c_str(), &wanted) == 0 && runs("/proc/" + std::to_string(pid_) + "/exe", wanted);
    }

private:
    static bool runs(const std::string &exe, const struct stat &wanted) {
        struct stat st {};
        char target[256] = {};
        return ::stat(exe.c_str(), &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino &&
               ::readlink(exe.c_str(), target, sizeof target - 1) > 0 && std::string(target) == kPackaged;
    }
    pid_t pid_ = -1;
};

// Bytes the process has read through read(2) and its kin (rchar of /proc/PID/io).
uint64_t bytesRead(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
    }
    return 0;
}

TEST(HelperPackagedFiles, AHugeFileBoundOverAPackagedProgramIsNeitherVouchedForNorReadWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root to create";
    if (!std::filesystem::exists("/var/lib/dpkg/info/coreutils.md5sums")) GTEST_SKIP() << "no Debian package database here";
    HelperProcess helper;
    SleepingChild rootSleep;
    // A copy of sleep that runs as well as the real one, grown sparse to 4 GiB.
    OpenTempDir dir;
    const std::string copy = dir.path() + "/sleep";
    std::filesystem::copy_file(kPackaged, copy);
    ASSERT_EQ(::truncate(copy.c_str(), 4ll << 30), 0);
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    ImpostorSleep impostor(copy);
    ASSERT_TRUE(impostor.running(copy)) << "the bound copy did not start";

    const uint64_t before = bytesRead(helper.pid());
    const auto faked = securityOf(helper.socketPath(), impostor.pid());
    const auto real = securityOf(helper.socketPath(), rootSleep.pid());
    const uint64_t read = bytesRead(helper.pid()) - before;

    ASSERT_TRUE(faked && faked->data);
    EXPECT_TRUE(faked->state.isAvailable());
    EXPECT_EQ(faked->data->signingStatus.toStdString(), "unsigned") << "the package vouched for a file it did not install";
    ASSERT_TRUE(real && real->data);
    EXPECT_EQ(real->data->signingStatus.toStdString(), "signed");
    // The package database is read, the copy is not.
    EXPECT_LT(read, 512ull << 20);
    EXPECT_TRUE(helper.alive());
}

}  // namespace
}  // namespace quillmoor::helpertest
