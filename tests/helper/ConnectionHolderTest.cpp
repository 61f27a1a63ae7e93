// Whether a process holds a socket, as its descriptor links name it: only a link to that very socket
// counts, and no more descriptors are looked at than the bound.
#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConnectionHolder.h"
#include "FakeProcTree.h"

namespace quillmoor::helpertest {
namespace {

using helper::ConnectionHolder;

// Asks ConnectionHolder whether a pid has a descriptor linked to a given socket number, first in
// made-up process trees and then in the real /proc. The table varies the link's text around the
// number 8123, so that a longer, shorter or unfinished number must not match. The second test
// opens and closes a real socket and expects the answer to follow.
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
        // Descriptor 0 points elsewhere, so a match at 7 needs a search that goes on past it.
        tree.symlink(std::to_string(kPid) + "/fd/0", "/dev/null");
        tree.symlink(std::to_string(kPid) + "/fd/7", c.link);
        EXPECT_EQ(ConnectionHolder::holds(tree.root(), kPid, 8123), c.holds) << c.name;
    }
    testing::FakeProcTree tree;
    tree.symlink(std::to_string(kPid) + "/fd/7", "socket:[8123]");
    // The tree has a single descriptor, so a bound of 1 still reaches it.
    EXPECT_TRUE(ConnectionHolder::holds(tree.root(), kPid, 8123, 1));
    EXPECT_FALSE(ConnectionHolder::holds(tree.root(), kPid, 8123, 0));  // nothing looked at
    EXPECT_FALSE(ConnectionHolder::holds(tree.root(), kPid + 1, 8123));  // no such process
    EXPECT_FALSE(ConnectionHolder::holds(tree.root(), kPid, 0));
}

TEST(ConnectionHolder, ThisProcessHoldsItsOwnEndUntilItClosesIt) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    struct stat end {};
    ASSERT_EQ(::fstat(pair[0], &end), 0);
    // The inode number from fstat is the number in the /proc link's text.
    EXPECT_TRUE(ConnectionHolder::holds("/proc", static_cast<int32_t>(::getpid()), end.st_ino));
    ::close(pair[0]);
    // The other end is still open here, but it has an inode of its own and does not count.
    EXPECT_FALSE(ConnectionHolder::holds("/proc", static_cast<int32_t>(::getpid()), end.st_ino));
    ::close(pair[1]);
}

}  // namespace
}  // namespace quillmoor::helpertest
