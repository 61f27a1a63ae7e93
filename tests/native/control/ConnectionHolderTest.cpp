// Who holds a Unix connection: the other end is the socket the kernel's table shows there, or the one the
// listener's queue names while the connection waits, and a process holds it only when one of its
// descriptor links names that very socket, within the bound.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ClientInOwnNetwork.h"
#include "FakeProcTree.h"
#include "UnixListener.h"
#include "control/ConnectionHolder.h"
#include "qlm/qlm_control.h"

namespace quillmoor::native {
namespace {

// For a socket, fstat gives the same number that appears in its "socket:[N]" descriptor link, so
// results can be compared with it directly. A failed fstat marks the test as failed and returns 0
// from the zeroed struct.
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
    // The near misses guard the comparison on each side: 81234 would pass if only the leading
    // digits were compared, 812 if the shorter number decided the length, and the /tmp path if the
    // text were searched for anywhere in the link.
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
        // A second descriptor that is no socket, so the search has to cope with links that do not
        // match.
        tree.symlink(std::to_string(kPid) + "/fd/0", "/dev/null");
        tree.symlink(std::to_string(kPid) + "/fd/7", c.link);
        EXPECT_EQ(holdsSocket(ProcFs(tree.root()), kPid, 8123), c.holds) << c.name;
    }
    // A tree with a single link, so that a bound of 1 is just enough to find it and a bound of 0
    // finds nothing.
    testing::FakeProcTree tree;
    tree.symlink(std::to_string(kPid) + "/fd/7", "socket:[8123]");
    const ProcFs procFs(tree.root());
    EXPECT_TRUE(holdsSocket(procFs, kPid, 8123, 1));
    EXPECT_FALSE(holdsSocket(procFs, kPid, 8123, 0));  // nothing looked at
    EXPECT_FALSE(holdsSocket(procFs, kPid + 1, 8123));  // no such process
    // Inode 0 is what the queue lists for a client that has closed its end, so no process may
    // count as its holder.
    EXPECT_FALSE(holdsSocket(procFs, kPid, 0));
}

TEST(ConnectionHolder, TheOtherEndIsTheKernelsAndThisProcessHoldsItUntilItClosesIt) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    uint64_t peer = 0;
    // Asked of one end, the lookup names the other: pair[1] gives the inode of pair[0].
    ASSERT_EQ(unixPeerInode(pair[1], peer), 0);
    EXPECT_EQ(peer, inodeOf(pair[0]));
    const auto self = static_cast<int32_t>(::getpid());
    // Both ends belong to this process, but only the link of pair[0] carries the number asked for.
    EXPECT_TRUE(holdsSocket(ProcFs(), self, peer));
    uint64_t viaC = 0;
    EXPECT_EQ(qlm_unix_peer_inode(pair[1], &viaC), 0);
    EXPECT_EQ(viaC, peer);
    EXPECT_EQ(qlm_process_holds_unix_socket(self, peer), 1);
    EXPECT_EQ(qlm_process_holds_unix_socket(1, peer), 0);  // init holds nothing of it
    ::close(pair[0]);
    // The number in peer is still the one found earlier; pair[1] stays open, yet its own link must
    // not count for the closed end.
    EXPECT_FALSE(holdsSocket(ProcFs(), self, peer));
    // The end that is left has no peer any more, and both interfaces report that with the same
    // error.
    EXPECT_EQ(unixPeerInode(pair[1], peer), ENOTCONN);
    EXPECT_EQ(qlm_unix_peer_inode(pair[1], &viaC), ENOTCONN);
    ::close(pair[1]);

    // A Unix socket that was never connected gives the same error as one whose peer has gone.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(unixPeerInode(listening, peer), ENOTCONN);
    ::close(listening);
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(unixPeerInode(file, peer), ENOTSOCK);
    ::close(file);
    // Being a socket is not enough: one of another family is refused with the same error as a
    // plain file.
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(unixPeerInode(udp, peer), ENOTSOCK);
    ::close(udp);
}

TEST(ConnectionHolder, TheListenersQueueNamesEachWaitingClientInTheOrderAcceptTakesThem) {
    const testing::UnixListener listener(16);
    ASSERT_GE(listener.fd(), 0);
    // Made before the others, so that its child holds none of their ends.
    const testing::ClientInOwnNetwork elsewhere(listener.path());
    if (elsewhere.inode() == 0) GTEST_SKIP() << "no client in a network namespace of its own can be made here";
    // Nothing is accepted yet, so these clients stay in the queue in the order of their connects,
    // behind the one made above.
    const int first = listener.connectOne();
    const int leaving = listener.connectOne();
    const int last = listener.connectOne();
    ASSERT_GE(first, 0);
    ASSERT_GE(leaving, 0);
    ASSERT_GE(last, 0);
    // Read while the descriptor is still open, as it cannot be asked afterwards. The later check
    // that it is not 0 shows that the 0 in the list comes from the close.
    const uint64_t leavingInode = inodeOf(leaving);
    ::close(leaving);

    struct Waiting {
        const char *who;
        uint64_t listed;
        int peerLookup;  // what the socket table of this namespace says of the accepted end
    };
    // The two sources differ on purpose. For the client in another network namespace the lookup
    // finds nothing, while the queue still names its inode. The client that left keeps its place
    // with a 0, so entry i still belongs to the i-th accept.
    const Waiting expected[] = {
        {"the client in its own network namespace", elsewhere.inode(), ENOENT},
        {"the first in this one", inodeOf(first), 0},
        {"one that closed its end", 0, ENOTCONN},
        {"the last", inodeOf(last), 0},
    };
    std::vector<uint64_t> waiting;
    // The list is taken before the loop because each accept removes an entry from the queue.
    ASSERT_EQ(waitingClients(listener.fd(), waiting), 0);
    ASSERT_EQ(waiting.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Waiting &w = expected[i];
        EXPECT_EQ(waiting[i], w.listed) << w.who;
        const int accepted = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0) << w.who;
        uint64_t peer = 0;
        const int looked = unixPeerInode(accepted, peer);
        EXPECT_EQ(looked, w.peerLookup) << w.who;
        // After a failed lookup peer holds no answer to compare; the error itself was checked
        // above.
        if (looked == 0) {
            EXPECT_EQ(peer, w.listed) << w.who;
        }
        ::close(accepted);
    }
    EXPECT_NE(leavingInode, 0u);
    // The vector still holds the four earlier entries, so this also shows that a successful call
    // replaces them instead of adding to them.
    ASSERT_EQ(waitingClients(listener.fd(), waiting), 0);
    EXPECT_TRUE(waiting.empty());
    ::close(first);
    ::close(last);
}

TEST(ConnectionHolder, OnlyAListeningUnixSocketHasAQueue) {
    const testing::UnixListener listener(4);
    ASSERT_GE(listener.fd(), 0);
    const int client = listener.connectOne();
    const int accepted = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    const int unbound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct Case {
        const char *what;
        int fd;
        int error;
    };
    // The errors tell three cases apart: EINVAL for a Unix socket that does not listen, ENOTSOCK
    // for whatever is no Unix socket, TCP included, and EBADF for no open descriptor.
    const Case cases[] = {
        {"a connected client", client, EINVAL},
        {"an accepted connection", accepted, EINVAL},
        {"an unbound socket", unbound, EINVAL},
        {"a file", file, ENOTSOCK},
        {"a TCP socket", tcp, ENOTSOCK},
        {"no descriptor", -1, EBADF},
    };
    // The 42 is there for the first case to clear: a failed call must not leave old entries that
    // could pass for waiting clients.
    std::vector<uint64_t> waiting{42};
    for (const Case &c : cases) {
        EXPECT_EQ(waitingClients(c.fd, waiting), c.error) << c.what;
        EXPECT_TRUE(waiting.empty()) << c.what;
    }
    for (const int fd : {client, accepted, unbound, file, tcp}) ::close(fd);
}

TEST(ConnectionHolder, TheCInterfaceFillsWhatFitsAndSaysHowManyWait) {
    const testing::UnixListener listener(8);
    ASSERT_GE(listener.fd(), 0);
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(listener.connectOne());
    // Room for two while three wait: the first two are filled in, count still says 3, and ENOBUFS
    // tells the caller that the list is incomplete.
    uint64_t inodes[2] = {};
    uint32_t count = 0;
    EXPECT_EQ(qlm_unix_waiting_clients(listener.fd(), inodes, 2, &count), ENOBUFS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(inodes[0], inodeOf(clients[0]));
    EXPECT_EQ(inodes[1], inodeOf(clients[1]));
    // With room for four the call succeeds, and count, not the size of the array, says how many
    // entries are valid.
    uint64_t all[4] = {};
    EXPECT_EQ(qlm_unix_waiting_clients(listener.fd(), all, 4, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(all[2], inodeOf(clients[2]));
    // No array and a capacity of 0 is a valid way to ask for the count alone; it still ends in
    // ENOBUFS because clients are waiting.
    EXPECT_EQ(qlm_unix_waiting_clients(listener.fd(), nullptr, 0, &count), ENOBUFS);
    // A null array that claims room for one is a wrong argument, and so is a null count, even when
    // the array is large enough.
    EXPECT_EQ(qlm_unix_waiting_clients(listener.fd(), nullptr, 1, &count), EINVAL);
    EXPECT_EQ(qlm_unix_waiting_clients(listener.fd(), all, 4, nullptr), EINVAL);
    for (const int fd : clients) ::close(fd);
}

}  // namespace
}  // namespace quillmoor::native
