// A user can show any file under a packaged program's name in a mount namespace of their own: the real
// helper must neither vouch for it nor spend itself checking it, and keeps answering for the real one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "BoundOverProgram.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;

constexpr const char *kPackaged = "/usr/bin/sleep";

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
    const quillmoor::testing::BoundOverProgram impostor(copy);
    ASSERT_TRUE(impostor.running(copy)) << "the bound copy did not start";

    const uint64_t before = bytesRead(helper.pid());
    const auto faked = settledSecurityOf(helper.socketPath(), impostor.pid());
    const auto real = settledSecurityOf(helper.socketPath(), rootSleep.pid());
    const uint64_t read = bytesRead(helper.pid()) - before;

    ASSERT_TRUE(faked && faked->data);
    EXPECT_TRUE(faked->state.isAvailable());
    EXPECT_EQ(faked->data->signingStatus.toStdString(), "unsigned") << "the package vouched for a file it did not install";
    EXPECT_TRUE(faked->data->signingAuthority.isEmpty() && faked->data->gatekeeperOrigin.isEmpty())
        << "the helper credited a package";
    ASSERT_TRUE(real && real->data);
    EXPECT_EQ(real->data->signingStatus.toStdString(), "signed");
    // The package database is read, the copy is not.
    EXPECT_LT(read, 512ull << 20);
    EXPECT_TRUE(helper.alive());
}

}  // namespace
}  // namespace quillmoor::helpertest
