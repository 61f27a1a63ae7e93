#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <future>
#include <utility>
#include <vector>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "FixedSocketTableSource.h"
#include "QueryAsNobody.h"
#include "introspection/FileDescriptorQuery.h"
#include "introspection/NetworkQuery.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::FixedSocketTableSource;
using quillmoor::testing::TempDir;

InetSocket tcpListener(uint64_t inode, uint16_t port) {
    InetSocket s;
    s.inode = inode;
    s.family = AF_INET;
    s.protocol = IPPROTO_TCP;
    s.state = static_cast<uint8_t>(KernelTcpState::listen);
    s.localPort = port;
    return s;
}

class DescriptorQueries : public ::testing::Test {
protected:
    void SetUp() override {
        tree.addProcess(FakeProcess{.pid = 300});
        tree.writeFile("300/fd/.keep", "");  // an empty fd folder
        tree.remove("300/fd/.keep");
    }
    void link(int fd, const std::string &target) { tree.symlink("300/fd/" + std::to_string(fd), target); }

    FakeProcTree tree;
    TempDir files;
    FixedSocketTableSource sockets;
};

TEST_F(DescriptorQueries, ListsKindsAndDetailsSortedByNumber) {
    const std::string plain = files.path() + "/notes.txt";
    {
        FILE *f = std::fopen(plain.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    link(12, "socket:[777]");
    link(0, "/dev/null");
    link(3, plain);
    link(10, files.path());
    link(4, "pipe:[4242]");
    link(5, "anon_inode:[eventfd]");
    link(6, "socket:[999]");  // not in any table
    link(7, "net:[4026531840]");
    link(8, files.path() + "/gone.txt (deleted)");
    link(9, "/tmp/caf\xC3");  // bytes that are not UTF-8
    sockets.table.add(tcpListener(777, 631));

    FileDescriptorResult r = queryFileDescriptors(ProcFs(tree.root()), sockets, 300);
    ASSERT_TRUE(r.state.isAvailable());
    std::vector<FileDescriptorInfo> expected = {
        {"device", "/dev/null", 0},
        {"file", plain, 3},
        {"pipe", "pipe:[4242]", 4},
        {"anon_inode", "anon_inode:[eventfd]", 5},
        {"socket", "socket", 6},
        {"other", "net:[4026531840]", 7},
        {"file", files.path() + "/gone.txt (deleted)", 8},
        {"file", "/tmp/caf\xEF\xBF\xBD", 9},
        {"directory", files.path(), 10},
        {"socket", "tcp/4 \xC2\xB7 0.0.0.0:631 \xE2\x86\x92 0.0.0.0:0 \xC2\xB7 listen", 12},
    };
    EXPECT_EQ(r.files, expected);
    EXPECT_EQ(sockets.loads, 1);
}

// Past the cap only the folder's listing counts: nothing there is read, so an entry that is no link at
// all is counted as a descriptor, where the whole list, reading it, leaves it out.
TEST_F(DescriptorQueries, OnlyTheLowestDescriptorsUpToTheCapAreReadTheRestCounted) {
    for (const int fd : {9, 2, 30, 4, 11, 7}) {
        link(fd, "/dev/null");
    }
    tree.writeFile("300/fd/40", "");
    tree.writeFile("300/fd/41", "");
    struct Case {
        size_t cap;
        std::vector<int32_t> fds;
        size_t total;
    };
    const Case cases[] = {
        {3, {2, 4, 7}, 8},
        {6, {2, 4, 7, 9, 11, 30}, 8},
        {0, {}, 8},
        {SIZE_MAX, {2, 4, 7, 9, 11, 30}, 6},
    };
    for (const Case &c : cases) {
        const FileDescriptorResult r = queryFileDescriptors(ProcFs(tree.root()), sockets, 300, c.cap);
        ASSERT_TRUE(r.state.isAvailable()) << c.cap;
        std::vector<int32_t> fds;
        for (const FileDescriptorInfo &file : r.files) fds.push_back(file.fd);
        EXPECT_EQ(fds, c.fds) << c.cap;
        EXPECT_EQ(r.total, c.total) << c.cap;
    }
}

TEST_F(DescriptorQueries, NetworkKeepsOnlyKnownSocketsInDescriptorOrder) {
    link(9, "socket:[2]");
    link(3, "socket:[1]");
    link(4, "socket:[55]");  // netlink or another namespace: left out
    link(5, "/dev/null");
    UnixSocket unixSocket;
    unixSocket.inode = 2;
    unixSocket.path = "/run/app.sock";
    sockets.table.add(unixSocket);
    sockets.table.add(tcpListener(1, 22));

    NetworkResult r = queryNetwork(ProcFs(tree.root()), sockets, 300);
    ASSERT_TRUE(r.state.isAvailable());
    ASSERT_EQ(r.endpoints.size(), 2u);
    EXPECT_EQ(r.endpoints[0].proto, "tcp/4");
    EXPECT_EQ(r.endpoints[0].local_port, 22);
    EXPECT_EQ(r.endpoints[0].state, "listen");
    EXPECT_EQ(r.endpoints[1], (NetworkEndpoint{"unix", "/run/app.sock", "\xE2\x80\x94", "\xE2\x80\x94", 0, 0, false, false}));
    EXPECT_EQ(socketSummary(r.endpoints[1]), "unix \xC2\xB7 /run/app.sock:0 \xE2\x86\x92 \xE2\x80\x94:0 \xC2\xB7 \xE2\x80\x94");
}

// TCP shows the kernel's state by the inspector's names; a datagram socket has no connection state, whatever
// number the kernel keeps for it, and shows none, as a Unix socket does.
TEST_F(DescriptorQueries, SocketStatesReadAsNamesOrNone) {
    const std::string none = "\xE2\x80\x94";
    const struct Case {
        int protocol;
        KernelTcpState state;
        std::string expected;
    } cases[] = {
        {IPPROTO_TCP, KernelTcpState::established, "established"},
        {IPPROTO_TCP, KernelTcpState::listen, "listen"},
        {IPPROTO_TCP, KernelTcpState::timeWait, "time_wait"},
        {IPPROTO_TCP, KernelTcpState::close, "closed"},
        {IPPROTO_UDP, KernelTcpState::established, none},  // a connected datagram socket
        {IPPROTO_UDP, KernelTcpState::close, none},        // a bound one
    };
    uint64_t inode = 100;
    for (const Case &c : cases) {
        InetSocket s = tcpListener(++inode, 5353);
        s.protocol = c.protocol;
        s.state = static_cast<uint8_t>(c.state);
        sockets.table.add(s);
        link(static_cast<int>(inode), "socket:[" + std::to_string(inode) + "]");
    }
    const NetworkResult r = queryNetwork(ProcFs(tree.root()), sockets, 300);
    ASSERT_TRUE(r.state.isAvailable());
    ASSERT_EQ(r.endpoints.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r.endpoints[i].state, cases[i].expected) << i;
        EXPECT_EQ(r.endpoints[i].proto, cases[i].protocol == IPPROTO_TCP ? "tcp/4" : "udp/4") << i;
    }
}

TEST_F(DescriptorQueries, NoSocketsMeansNoDump) {
    link(1, "/dev/null");
    EXPECT_TRUE(queryNetwork(ProcFs(tree.root()), sockets, 300).endpoints.empty());
    EXPECT_EQ(sockets.loads, 0);
}

// Socket tables that cannot be read: the open files are all still listed, their sockets without details;
// the network answer, which would lack those sockets, is refused rather than given empty.
TEST_F(DescriptorQueries, AFailedDumpLeavesSocketDetailsOutAndRefusesTheNetworkAnswer) {
    link(1, "socket:[1]");
    link(2, "/dev/null");
    sockets.table.add(tcpListener(1, 22));
    const struct Case {
        int error;
        CapabilityState network;
    } cases[] = {
        {EACCES, CapabilityState::restricted("permission denied (sock_diag)")},  // a security policy
        {EPERM, CapabilityState::restricted("permission denied (sock_diag)")},
        {ENOENT, CapabilityState::error("sock_diag failed", ENOENT)},  // no handler for the table
        {EPROTONOSUPPORT, CapabilityState::error("sock_diag failed", EPROTONOSUPPORT)},
    };
    for (const Case &c : cases) {
        sockets.error = c.error;
        const FileDescriptorResult listed = queryFileDescriptors(ProcFs(tree.root()), sockets, 300);
        ASSERT_TRUE(listed.state.isAvailable()) << c.error;
        ASSERT_EQ(listed.files.size(), 2u) << c.error;
        EXPECT_EQ(listed.files[0].detail, "socket") << c.error;
        const NetworkResult net = queryNetwork(ProcFs(tree.root()), sockets, 300);
        EXPECT_EQ(net.state, c.network) << c.error;
        EXPECT_TRUE(net.endpoints.empty()) << c.error;
    }
}

TEST_F(DescriptorQueries, FailuresMapToStates) {
    struct Case {
        int32_t pid;
        CapabilityKind kind;
    } cases[] = {{0, CapabilityKind::notFound}, {-5, CapabilityKind::notFound}, {301, CapabilityKind::terminated}};
    for (const Case &c : cases) {
        EXPECT_EQ(queryFileDescriptors(ProcFs(tree.root()), sockets, c.pid).state.kind, c.kind) << c.pid;
        EXPECT_EQ(queryNetwork(ProcFs(tree.root()), sockets, c.pid).state.kind, c.kind) << c.pid;
    }
}

// A folder that lists its descriptors but refuses every link (as /proc does when the kernel's access
// check fails): the answer is refused, never "nothing open". The query runs in a child without root,
// which would read any link.
TEST_F(DescriptorQueries, RefusedLinksMakeTheAnswerRestricted) {
    link(3, "/dev/null");
    link(4, "socket:[777]");
    sockets.table.add(tcpListener(777, 631));
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((tree.root() + "/300").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((tree.root() + "/300/fd").c_str(), 0444), 0);  // listable, links not readable

    const RefusalReport report = queryAsNobody(tree.root(), sockets, 300);
    ASSERT_TRUE(report.ranAsNobody);
    EXPECT_TRUE(report.filesRefused);
    EXPECT_TRUE(report.networkRefused);
    ::chmod((tree.root() + "/300/fd").c_str(), 0755);  // so the tree can be removed
}

// The id of the mount `path` lies on, as the kernel numbers mounts in mountinfo.
int64_t mountIdOf(const std::string &path) {
    struct statx facts {};
    const bool known =
        ::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &facts) == 0 && (facts.stx_mask & STATX_MNT_ID) != 0;
    EXPECT_TRUE(known) << path;
    return known ? static_cast<int64_t>(facts.stx_mnt_id) : -1;
}

// Descriptor queries beside a file worker whose lane of device 0:900 is held by a job that overran and
// waits until the end of the test. /proc stands for the files of that device: the process's mountinfo is
// this one's, where /proc's mount is given that device, and the temporary folder's and /dev's devices
// that answer.
class DescriptorQueriesBesideAHungDevice : public DescriptorQueries {
protected:
    void SetUp() override {
        DescriptorQueries::SetUp();
        tree.writeFile("300/mountinfo", mountLine("/proc", "0:900") + mountLine("/dev/null", "0:5") +
                                            mountLine(files.path(), "0:902"));
        std::promise<void> started;
        ASSERT_TRUE(worker.post("dev 0:900", [&started, gate = release.get_future().share()] {
            started.set_value();
            gate.wait();
        }));
        started.get_future().wait();
        clock.advance(2'000'000'000u);
        worker.checkStalls();
    }
    void TearDown() override {
        release.set_value();
        EXPECT_TRUE(worker.waitIdle(60'000'000'000u));
    }
    // This process's mountinfo line of the mount `path` lies on, its device replaced by `device`.
    static std::string mountLine(const std::string &path, const std::string &device) {
        const std::string id = std::to_string(mountIdOf(path));
        std::ifstream mounts("/proc/self/mountinfo");
        for (std::string line; std::getline(mounts, line);) {
            const size_t parent = line.find(' ');
            const size_t number = line.find(' ', parent + 1);
            const size_t rest = line.find(' ', number + 1);
            if (line.substr(0, parent) == id && rest != std::string::npos) {
                return line.substr(0, number + 1) + device + line.substr(rest) + "\n";
            }
        }
        ADD_FAILURE() << "no mount " << id << " of " << path;
        return "";
    }
    std::vector<std::pair<int32_t, std::string>> kinds() {
        const FileDescriptorResult r = queryFileDescriptors(ProcFs(tree.root()), sockets, 300, SIZE_MAX,
                                                            {.worker = &worker, .waitNs = 60'000'000'000u});
        EXPECT_TRUE(r.state.isAvailable());
        std::vector<std::pair<int32_t, std::string>> found;
        for (const FileDescriptorInfo &file : r.files) found.emplace_back(file.fd, file.kind);
        return found;
    }

    quillmoor::testing::FakeClock clock;
    StallTolerantWorker worker{clock, StallTolerantWorker::Options{.stallAfterNs = 1'000'000'000u}};
    std::promise<void> release;
};

// A file's kind is asked of the device its mount lies on, on that device's lane of the worker. A device
// that stopped answering leaves its files listed as files, at once; files of the other devices keep their
// kinds. The path says nothing about the device: descriptor 6 names a folder on a device that answers,
// through which a symlink leads onto the hung one.
TEST_F(DescriptorQueriesBesideAHungDevice, AFilesKindIsAskedOnlyOfItsOwnDeviceWhichMayNotAnswer) {
    ASSERT_EQ(::symlink("/proc", (files.path() + "/door").c_str()), 0);
    link(3, "/proc");
    link(4, "/dev/null");
    link(5, files.path());
    link(6, files.path() + "/door");
    link(7, "pipe:[9]");
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {3, "file"}, {4, "device"}, {5, "directory"}, {6, "file"}, {7, "pipe"}};
    EXPECT_EQ(kinds(), expected);
}

// The kernel writes out the whole fdinfo record of a descriptor, a line for each lock held on its file,
// before any of it is read: the query reads none. This record's mount is the hung device's; read, it would
// cost the folder its kind.
TEST_F(DescriptorQueriesBesideAHungDevice, TheLocksOfADescriptorAreNotRead) {
    link(5, files.path());
    std::string record = "pos:\t0\nflags:\t02100000\nmnt_id:\t" + std::to_string(mountIdOf("/proc")) + "\nino:\t77\n";
    for (int i = 0; i < 10'000; ++i) {
        const std::string byte = std::to_string(2 * i);
        record += "lock:\t1: POSIX  ADVISORY  WRITE 300 00:20:77 " + byte + " " + byte + "\n";
    }
    tree.writeFile("300/fdinfo/5", record);
    const std::vector<std::pair<int32_t, std::string>> expected = {{5, "directory"}};
    EXPECT_EQ(kinds(), expected);
}

// The main thread has exited (a zombie) while another thread runs on: the process's own folder lists
// nothing, the live thread's folder lists what the process holds.
TEST_F(DescriptorQueries, AProcessWhoseMainThreadExitedIsListedThroughALiveThread) {
    tree.addProcess(FakeProcess{.pid = 300, .state = 'Z', .threads = 2});
    tree.writeFile("300/task/300/stat", FakeProcTree::statLine(FakeProcess{.pid = 300, .state = 'Z'}));
    tree.writeFile("300/task/301/stat", FakeProcTree::statLine(FakeProcess{.pid = 301, .state = 'S'}));
    tree.symlink("300/task/301/fd/5", "/dev/null");
    tree.symlink("300/task/301/fd/9", "socket:[777]");
    sockets.table.add(tcpListener(777, 631));

    const FileDescriptorResult r = queryFileDescriptors(ProcFs(tree.root()), sockets, 300);
    ASSERT_TRUE(r.state.isAvailable());
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0], (FileDescriptorInfo{"device", "/dev/null", 5}));
    EXPECT_EQ(r.files[1].fd, 9);
    const NetworkResult net = queryNetwork(ProcFs(tree.root()), sockets, 300);
    ASSERT_EQ(net.endpoints.size(), 1u);
    EXPECT_EQ(net.endpoints[0].local_port, 631);
}

// The lookup is asked for this process's sockets only, in descriptor order; a socket whose protocol
// cannot be read (a fake link here) may be in any table.
TEST_F(DescriptorQueries, OnlyTheProcesssOwnSocketsAreLookedUp) {
    link(8, "socket:[12]");
    link(2, "socket:[11]");
    link(3, "/dev/null");
    link(5, "socket:[11]");  // a duplicate of descriptor 2
    EXPECT_TRUE(queryNetwork(ProcFs(tree.root()), sockets, 300).endpoints.empty());
    const std::vector<WantedSocket> expected = {{11, SocketTableKind::unknown}, {11, SocketTableKind::unknown},
                                                {12, SocketTableKind::unknown}};
    EXPECT_EQ(sockets.lastWanted, expected);
}

TEST(SocketTableKinds, FollowTheKernelsProtocolNames) {
    const std::pair<const char *, SocketTableKind> cases[] = {
        {"TCP", SocketTableKind::tcp4},        {"TCPv6", SocketTableKind::tcp6},
        {"UDP", SocketTableKind::udp4},        {"UDPv6", SocketTableKind::udp6},
        {"UNIX", SocketTableKind::unixDomain}, {"UNIX-STREAM", SocketTableKind::unixDomain},
        {"NETLINK", SocketTableKind::none},    {"UDPLITE", SocketTableKind::none},
        {"", SocketTableKind::none},
    };
    for (const auto &[name, kind] : cases) {
        EXPECT_EQ(socketTableKindOf(name), kind) << name;
    }
}

TEST(CapabilityStateMapping, AccessErrorsDependOnThePid) {
    struct Case {
        int error;
        int32_t pid;
        CapabilityState expected;
    } cases[] = {
        {EACCES, 50, CapabilityState::helperRequired("protected process")},
        {EPERM, 1, CapabilityState::helperRequired("protected process")},
        {EACCES, 500, CapabilityState::restricted("permission denied (-1)")},
        {ESRCH, 500, CapabilityState::terminated()},
        {ENOENT, 500, CapabilityState::terminated()},
        {EIO, 500, CapabilityState::error("/proc read failed (-1)", EIO)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mapProcErrno(c.error, c.pid), c.expected) << c.error << " " << c.pid;
    }
}

}  // namespace
}  // namespace quillmoor::native
