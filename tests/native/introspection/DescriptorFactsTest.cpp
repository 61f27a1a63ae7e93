// What is learnt of a descriptor beyond its link text is learnt of the object the link named: a number
// that has been handed to another file since is not followed into that file's file system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "StallingFuseMount.h"
#include "introspection/DescriptorFacts.h"
#include "platform/Clock.h"
#include "platform/ExecutableLane.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::ForkedChild;
using quillmoor::testing::StallingFuseMount;
using quillmoor::testing::TempDir;

constexpr uint64_t kPatientNs = 60'000'000'000u;  // a guard against a job that never ends, not a pace

uint64_t inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

std::string socketText(uint64_t inode) { return "socket:[" + std::to_string(inode) + "]"; }

// Descriptors of this process, each closed at the end of the test.
class OwnDescriptors : public ::testing::Test {
protected:
    int keep(int fd) {
        EXPECT_GE(fd, 0) << std::strerror(errno);
        held.push_back(fd);
        return fd;
    }
    void TearDown() override {
        for (int fd : held) ::close(fd);
    }

    std::vector<int> held;
    TempDir dir;
};

TEST_F(OwnDescriptors, AProtocolIsReadOnlyOfTheSocketTheLinkNamed) {
    const int tcp = keep(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int udp = keep(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int local = keep(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int netlink = keep(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    const int file = keep(::open((dir.path() + "/plain").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
    // A bound Unix socket's name is a node of type socket on an ordinary file system.
    const int bound = keep(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = dir.path() + "/bound.sock";
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    ASSERT_EQ(::bind(bound, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    const int node = keep(::open(name.c_str(), O_PATH | O_CLOEXEC));
    const int fdDir = keep(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int closed = ::dup(file);
    ::close(closed);

    const struct Case {
        const char *what;
        int fd;
        uint64_t linkInode;  // the number the link text named
        SocketTableKind expected;
    } cases[] = {
        {"a TCP socket", tcp, inodeOf(tcp), SocketTableKind::tcp4},
        {"a UDP socket", udp, inodeOf(udp), SocketTableKind::udp4},
        {"a Unix socket", local, inodeOf(local), SocketTableKind::unixDomain},
        {"a socket no table lists", netlink, inodeOf(netlink), SocketTableKind::none},
        {"a file that took the socket's number", file, inodeOf(tcp), SocketTableKind::none},
        {"another socket that took its number", udp, inodeOf(tcp), SocketTableKind::none},
        {"a socket's node on a file system, with the number the link named", node, inodeOf(node),
         SocketTableKind::none},
        {"a number closed since", closed, inodeOf(tcp), SocketTableKind::unknown},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(socketTableAt(fdDir, std::to_string(c.fd).c_str(), c.linkInode), c.expected) << c.what;
    }
}

// The link said "socket:[N]"; by the time it is followed the number holds a file of a FUSE server that
// answers nobody in this process: a regular file, or a node of type socket with the very number N. Neither
// gives a protocol and the server is asked nothing, nor is it for the kind of a file named by its path.
TEST(DescriptorFactsOfAFuseFile, AFileThatTookASocketsNumberIsNotAskedAnything) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
    StallingFuseMount mount("/bin/sleep", 2, StallingFuseMount::Caching::nothing);
    if (!mount.error().empty()) GTEST_SKIP() << "no FUSE mount here: " << mount.error();
    mount.showAsSocketNode(1);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int file = ::open(mount.filePath(0).c_str(), O_RDONLY);
    const int node = ::open(mount.filePath(1).c_str(), O_PATH);
    ASSERT_TRUE(socket >= 0 && file >= 0 && node >= 0) << std::strerror(errno);
    struct stat nodeFacts {};
    ASSERT_EQ(::fstat(node, &nodeFacts), 0);
    ASSERT_TRUE(S_ISSOCK(nodeFacts.st_mode));
    const uint64_t socketInode = inodeOf(socket);
    // A child holds them (its own closing is answered); this process alone is no longer answered.
    ForkedChild holder(quillmoor::testing::pauseForever);
    ::close(file);
    ::close(node);
    ::close(socket);
    mount.stopAnsweringProcess(::getpid());

    DescriptorList list;
    list.folder = std::to_string(holder.pid());
    list.fdDir = UniqueFd(::open(("/proc/" + list.folder + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(list.fdDir.valid());
    list.links = {{file, mount.filePath(0)}, {file, socketText(socketInode)}, {node, socketText(nodeFacts.st_ino)}};
    StallTolerantWorker worker(SystemClock::instance());
    const DescriptorFacts facts = learnDescriptorFacts(ProcFs(), list, {.worker = &worker, .waitNs = kPatientNs});

    EXPECT_EQ(mount.heldOpens(), 0) << "the FUSE server was asked";
    // Kinds are compared as text: a build need not merge equal literals of two files into one pointer.
    EXPECT_EQ(std::vector<std::string>(facts.kinds.begin(), facts.kinds.end()),
              (std::vector<std::string>{"file", "socket", "socket"}));
    const std::vector<WantedSocket> expected = {{socketInode, SocketTableKind::none},
                                                {static_cast<uint64_t>(nodeFacts.st_ino), SocketTableKind::none}};
    EXPECT_EQ(facts.sockets, expected);
}

// A look at sockets that overran holds back only the sockets of its owner's processes: the lane serves
// everybody else as before.
TEST_F(OwnDescriptors, AStalledLookAtSocketsHoldsBackOnlyItsOwnersSockets) {
    const int tcp = keep(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto self = static_cast<StallTolerantWorker::Party>(::geteuid());
    const struct Case {
        const char *whose;
        StallTolerantWorker::Party stalledParty;
        SocketTableKind expected;
    } cases[] = {
        {"another user's", self + 1, SocketTableKind::tcp4},
        {"this process's owner's", self, SocketTableKind::unknown},
    };
    for (const Case &c : cases) {
        quillmoor::testing::FakeClock clock;
        StallTolerantWorker worker(clock, {.reservedLanes = {kSocketLane}});
        std::promise<void> release;
        std::promise<void> started;
        ASSERT_TRUE(worker.post(
            kSocketLane,
            [&started, gate = release.get_future().share()] {
                started.set_value();
                gate.wait();
            },
            nullptr, c.stalledParty));
        started.get_future().wait();
        clock.advance(3'000'000'000u);
        worker.checkStalls();

        DescriptorList list;
        list.folder = std::to_string(::getpid());
        list.fdDir = UniqueFd(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        list.links = {{tcp, socketText(inodeOf(tcp))}};
        const DescriptorFacts facts =
            learnDescriptorFacts(ProcFs(), list, {.kinds = false, .worker = &worker, .waitNs = kPatientNs});
        ASSERT_EQ(facts.sockets.size(), 1u) << c.whose;
        EXPECT_EQ(facts.sockets[0].table, c.expected) << "a stalled look of " << c.whose;
        release.set_value();
        EXPECT_TRUE(worker.waitIdle(kPatientNs));
    }
}

}  // namespace
}  // namespace quillmoor::native
