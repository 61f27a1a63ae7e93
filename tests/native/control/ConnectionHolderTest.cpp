// Who holds a Unix connection: the other end is the socket the kernel's table shows there, and a process
// holds it only when one of its descriptor links names that very socket, within the bound.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeProcTree.h"
#include "control/ConnectionHolder.h"
#include "qlm/qlm_control.h"

namespace quillmoor::native {
namespace {

uint64_t inodeOf(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st.st_ino;
}

TEST(ConnectionHolder, OnlyALinkToThatVerySocketCounts) {
    constexpr int32_t kPid = 4343;
    struct Case {
        const char *name;
        const char *link;
        bool holds;
    };
    const Case cases[] = {
        {"the socket", "socket:[8123]", true},
        {"another socket", "socket:[81234]", false},
        {"a socket with a shorter number", "socket:[812]", false},
        {"a pipe of that number", "pipe:[8123]", false},
        {"a file named like it", "/tmp/socket:[8123]", false},
        {"cut short", "socket:[8123", false},
        {"no number", "socket:[]", false},
    };
    for (const Case &c : cases) {
        testing::FakeProcTree tree;
        tree.symlink(std::to_string(kPid) + "/fd/0", "/dev/null");
        tree.symlink(std::to_string(kPid) + "/fd/7", c.link);
        EXPECT_EQ(holdsSocket(ProcFs(tree.root()), kPid, 8123), c.holds) << c.name;
    }
    testing::FakeProcTree tree;
    tree.symlink(std::to_string(kPid) + "/fd/7", "socket:[8123]");
    const ProcFs procFs(tree.root());
    EXPECT_TRUE(holdsSocket(procFs, kPid, 8123, 1));
    EXPECT_FALSE(holdsSocket(procFs, kPid, 8123, 0));  // nothing looked at
    EXPECT_FALSE(holdsSocket(procFs, kPid + 1, 8123));  // no such process
    EXPECT_FALSE(holdsSocket(procFs, kPid, 0));
}

TEST(ConnectionHolder, TheOtherEndIsTheKernelsAndThisProcessHoldsItUntilItClosesIt) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    uint64_t peer = 0;
    ASSERT_EQ(unixPeerInode(pair[1], peer), 0);
    EXPECT_EQ(peer, inodeOf(pair[0]));
    const auto self = static_cast<int32_t>(::getpid());
    EXPECT_TRUE(holdsSocket(ProcFs(), self, peer));
    EXPECT_EQ(qlm_process_holds_unix_peer(self, pair[1]), 1);
    EXPECT_EQ(qlm_process_holds_unix_peer(1, pair[1]), 0);  // init holds nothing of it
    ::close(pair[0]);
    EXPECT_FALSE(holdsSocket(ProcFs(), self, peer));
    EXPECT_EQ(unixPeerInode(pair[1], peer), ENOTCONN);
    EXPECT_EQ(qlm_process_holds_unix_peer(self, pair[1]), 0);
    ::close(pair[1]);

    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(unixPeerInode(listening, peer), ENOTCONN);
    ::close(listening);
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(unixPeerInode(file, peer), ENOTSOCK);
    ::close(file);
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(unixPeerInode(udp, peer), ENOTSOCK);
    ::close(udp);
}

}  // namespace
}  // namespace quillmoor::native
