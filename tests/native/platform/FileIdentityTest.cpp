#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "FreedInode.h"
#include "StallingFuseMount.h"
#include "platform/FileIdentity.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::StallingFuseMount;
using quillmoor::testing::TempDir;

constexpr auto kPatient = std::chrono::seconds(60);  // a guard against a call that never returns, not a pace

std::optional<FileIdentity> identityOf(const std::string &path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat facts {};
    if (!fd.valid() || ::fstat(fd.get(), &facts) != 0) return std::nullopt;
    return fileIdentityOf(fd.get(), facts);
}

// Anybody may create the next file on a file system, give it the size and modification time of one that
// was removed, and be handed its inode number: that file is still another one.
TEST(FileIdentity, AFileGivenAFreedInodeNumberSizeAndTimeIsAnotherFile) {
    TempDir dir;
    const std::string first = dir.path() + "/first";
    std::ofstream(first) << "old bytes";
    struct stat gone {};
    ASSERT_EQ(::stat(first.c_str(), &gone), 0);
    const std::optional<FileIdentity> before = identityOf(first);
    ASSERT_TRUE(before);
    ASSERT_EQ(::unlink(first.c_str()), 0);

    const std::optional<std::string> taken = quillmoor::testing::fileTakingInode(dir.path(), gone.st_dev, gone.st_ino);
    if (!taken) GTEST_SKIP() << "this file system handed the freed inode number to none of the new files";
    std::ofstream(*taken) << "new bytes";
    const timespec times[2] = {{0, UTIME_OMIT}, gone.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, taken->c_str(), times, 0), 0);
    const std::optional<FileIdentity> after = identityOf(*taken);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->inode, before->inode);
    ASSERT_EQ(after->size, before->size);
    ASSERT_EQ(after->mtimeNsec, before->mtimeNsec);
    EXPECT_NE(*after, *before);
    // Where the file system keeps an inode generation, that tells the two apart whatever the clock did.
    struct statfs kind {};
    ASSERT_EQ(::statfs(dir.path().c_str(), &kind), 0);
    if (kind.f_type == EXT4_SUPER_MAGIC || kind.f_type == XFS_SUPER_MAGIC) {
        EXPECT_NE(after->generation, before->generation);
    }
}

// The helper runs in a mount namespace of its own and reaches a program through its process's links, on
// the mounts of that process's namespace, which its own table does not list: the file system is still
// known by the file's device, and its generation read.
TEST(FileIdentity, AFileReachedFromAnotherMountNamespaceHasItsGeneration) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root to create";
    TempDir dir;
    const std::string path = dir.path() + "/file";
    std::ofstream(path) << "bytes";
    struct statfs kind {};
    ASSERT_EQ(::statfs(dir.path().c_str(), &kind), 0);
    if (kind.f_type != EXT4_SUPER_MAGIC && kind.f_type != XFS_SUPER_MAGIC) {
        GTEST_SKIP() << "the temporary folder's file system keeps no inode generation known here";
    }
    const UniqueFd held(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::optional<FileIdentity> here = identityOf(path);
    ASSERT_TRUE(held.valid() && here);
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const UniqueFd answerRead(answer[0]);
    quillmoor::testing::ForkedChild child([&] {
        const std::string link = "/proc/" + std::to_string(::getppid()) + "/fd/" + std::to_string(held.get());
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(2);
        const UniqueFd fd(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat facts {};
        if (!fd.valid() || ::fstat(fd.get(), &facts) != 0) ::_exit(3);
        MountTypes ownTable;
        const uint32_t generation = fileIdentityOf(fd.get(), facts, ownTable).generation;
        ::_exit(::write(answer[1], &generation, sizeof generation) == sizeof generation ? 0 : 4);
    });
    ::close(answer[1]);
    uint32_t there = 0;
    ASSERT_EQ(::read(answerRead.get(), &there, sizeof there), static_cast<ssize_t>(sizeof there))
        << "the child could not look: " << child.reap();
    EXPECT_NE(here->generation, 0u);
    EXPECT_EQ(there, here->generation);
}

// FUSE hands an ioctl to its server, which may be the file's owner and may never answer: a file there is
// told apart without one.
TEST(FileIdentity, AFileOnFuseIsNeverAskedForItsGeneration) {
    // Both outlive the mount, whose end lets a call that waits for it go, and answers the closing.
    std::future<FileIdentity> asked;
    UniqueFd fd;
    StallingFuseMount mount("/bin/sleep", 1);
    if (!mount.error().empty()) GTEST_SKIP() << "no FUSE mount here: " << mount.error();
    fd = UniqueFd(::open(mount.filePath(0).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat facts {};
    ASSERT_TRUE(fd.valid() && ::fstat(fd.get(), &facts) == 0);
    mount.stopAnsweringProcess(::getpid());

    asked = std::async(std::launch::async, [&] { return fileIdentityOf(fd.get(), facts); });
    ASSERT_EQ(asked.wait_for(kPatient), std::future_status::ready) << "the file system was asked";
    const FileIdentity identity = asked.get();
    EXPECT_EQ(identity.inode, static_cast<uint64_t>(facts.st_ino));
    EXPECT_EQ(identity.generation, 0u);
    EXPECT_EQ(mount.heldOpens(), 0);
}

}  // namespace
}  // namespace quillmoor::native
