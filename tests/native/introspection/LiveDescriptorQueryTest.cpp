// The open-files and network queries against a real child process, cross-checked with the kernel's own
// table of its descriptors and with ss.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <endian.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "QueryAsNobody.h"
#include "ThreadSanitizerBuild.h"
#include "introspection/FileDescriptorQuery.h"
#include "introspection/NetworkQuery.h"
#include "platform/Clock.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::native {
namespace {

uint16_t boundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    return ntohs(addr.sin_port);
}

// A child that holds copies of the descriptors the test opened and waits until the test lets it go.
class HoldingChild {
public:
    HoldingChild() {
        int gate[2], ready[2];
        EXPECT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        pid_ = ::fork();
        char byte = 0;
        if (pid_ == 0) {
            ::close(gate[1]);
            ::close(ready[0]);
            ::close(ready[1]);  // its end of file tells the test that the child's descriptors are settled
            while (::read(gate[0], &byte, 1) < 0) {
            }
            ::_exit(0);
        }
        ::close(gate[0]);
        ::close(ready[1]);
        while (::read(ready[0], &byte, 1) < 0) {
        }
        ::close(ready[0]);
        release_ = gate[1];
    }
    ~HoldingChild() {
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

// A descriptor of this process for what descriptor `fd` of the process of `pidfd` holds; invalid when it
// holds nothing there or the kernel refuses the copy.
UniqueFd copyOfDescriptor(const UniqueFd &pidfd, int fd) {
    return UniqueFd(pidfd.valid() ? static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd.get(), fd, 0)) : -1);
}

std::string runTool(const std::string &command) {
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) {
        out.append(buf, n);
    }
    ::pclose(p);
    return out;
}

class LiveDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        file = ::open((dir.path() + "/held.txt").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);

        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        listenPort = boundPort(listener);

        udpPeer = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_EQ(::bind(udpPeer, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        udpPeerPort = boundPort(udpPeer);
        udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_port = htons(udpPeerPort);
        ASSERT_EQ(::connect(udp, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        udpPort = boundPort(udp);

        unixPath = dir.path() + "/u.sock";
        unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        std::memcpy(un.sun_path, unixPath.c_str(), unixPath.size() + 1);
        ASSERT_EQ(::bind(unixSocket, reinterpret_cast<sockaddr *>(&un), sizeof(un)), 0);
        ASSERT_EQ(::listen(unixSocket, 1), 0);
    }
    void TearDown() override {
        for (int fd : {file, listener, udpPeer, udp, unixSocket}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    quillmoor::testing::TempDir dir;
    int file = -1, listener = -1, udpPeer = -1, udp = -1, unixSocket = -1;
    uint16_t listenPort = 0, udpPeerPort = 0, udpPort = 0;
    std::string unixPath;
    KernelSocketTableSource sockets;
};

TEST_F(LiveDescriptors, ChildShowsItsFilesAndSockets) {
    HoldingChild child;
    FileDescriptorResult files = queryFileDescriptors(ProcFs(), sockets, child.pid());
    ASSERT_TRUE(files.state.isAvailable());
    auto at = [&](int fd) {
        auto it = std::find_if(files.files.begin(), files.files.end(), [&](auto &f) { return f.fd == fd; });
        return it == files.files.end() ? FileDescriptorInfo{} : *it;
    };
    EXPECT_EQ(at(file).kind, "file");
    EXPECT_EQ(at(file).detail, dir.path() + "/held.txt");
    EXPECT_EQ(at(listener).kind, "socket");
    EXPECT_EQ(at(listener).detail, "tcp/4 \xC2\xB7 127.0.0.1:" + std::to_string(listenPort) +
                                       " \xE2\x86\x92 0.0.0.0:0 \xC2\xB7 listen");
    EXPECT_EQ(at(unixSocket).kind, "socket");
    EXPECT_TRUE(std::is_sorted(files.files.begin(), files.files.end(),
                               [](auto &a, auto &b) { return a.fd < b.fd; }));

    NetworkResult net = queryNetwork(ProcFs(), sockets, child.pid());
    ASSERT_TRUE(net.state.isAvailable());
    auto find = [&](const std::string &proto, uint16_t port) {
        auto it = std::find_if(net.endpoints.begin(), net.endpoints.end(),
                               [&](auto &e) { return e.proto == proto && e.local_port == port; });
        return it == net.endpoints.end() ? NetworkEndpoint{} : *it;
    };
    EXPECT_EQ(find("tcp/4", listenPort).state, "listen");
    EXPECT_EQ(find("tcp/4", listenPort).local_address, "127.0.0.1");
    NetworkEndpoint connected = find("udp/4", udpPort);
    EXPECT_EQ(connected.remote_address, "127.0.0.1");
    EXPECT_EQ(connected.remote_port, udpPeerPort);
    EXPECT_EQ(connected.state, "\xE2\x80\x94");  // datagram sockets have no state to show
    EXPECT_EQ(find("udp/4", udpPeerPort).state, "\xE2\x80\x94");
    auto unixIt = std::find_if(net.endpoints.begin(), net.endpoints.end(),
                               [&](auto &e) { return e.local_address == unixPath; });
    ASSERT_NE(unixIt, net.endpoints.end());
    EXPECT_EQ(unixIt->proto, "unix");

    // The same descriptor numbers as the kernel's table of the child shows apart from /proc: each number it
    // holds can be copied out of it (pidfd_getfd), no other number can. Numbers are tried up to the
    // descriptor limit the child inherited. Where the kernel lets this process copy none, the check cannot
    // be made. (lsof would read the machine's whole lock table, which another process can make huge.)
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
    if (const UniqueFd held(copyOfDescriptor(pidfd, file)); held.valid()) {
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        std::set<int> ours, theirs;
        for (auto &f : files.files) {
            ours.insert(f.fd);
        }
        for (int fd = 0; static_cast<rlim_t>(fd) < limit.rlim_cur; ++fd) {
            if (copyOfDescriptor(pidfd, fd).valid()) {
                theirs.insert(fd);
            }
        }
        EXPECT_EQ(ours, theirs);
    }
    if (::access("/usr/bin/ss", X_OK) == 0) {
        // ss names the child among the listener's users.
        std::string out = runTool("/usr/bin/ss -H -t -l -n -p sport = :" + std::to_string(listenPort));
        EXPECT_NE(out.find("pid=" + std::to_string(child.pid()) + ","), std::string::npos) << out;
    }
}

// Each socket is looked up in the one table its protocol names, and only the process's own sockets are
// kept, however many the machine has (this test holds two thousand of its own).
TEST_F(LiveDescriptors, SocketsAreLookedUpInTheirOwnTablesAlone) {
    HoldingChild child;
    // The crowd stays clear of this process's descriptor limit (1,024 by default), which is raised as far as
    // the hard limit allows: the query itself opens descriptors.
    constexpr rlim_t kCrowd = 2000;
    constexpr rlim_t kRoom = 64;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit original = limit;
    if (limit.rlim_cur < kCrowd + kRoom) {
        limit.rlim_cur = std::min(limit.rlim_max, kCrowd + kRoom);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    std::vector<int> crowd;
    for (rlim_t i = 0; i < kCrowd / 2; ++i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) break;
        crowd.insert(crowd.end(), {pair[0], pair[1]});
        if (static_cast<rlim_t>(std::max(pair[0], pair[1])) + kRoom >= limit.rlim_cur) break;
    }
    struct Recording final : SocketTableSource {
        KernelSocketTableSource kernel;
        std::vector<WantedSocket> wanted;
        size_t found = 0;
        int describe(const std::vector<WantedSocket> &w, SocketTable &out) override {
            wanted = w;
            const int err = kernel.describe(w, out);
            found = out.size();
            return err;
        }
    } recording;
    const NetworkResult net = queryNetwork(ProcFs(), recording, child.pid());
    for (int fd : crowd) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_TRUE(net.state.isAvailable()) << net.state.message << " " << net.state.code;
    std::multiset<SocketTableKind> tables;
    for (const WantedSocket &w : recording.wanted) tables.insert(w.table);
    EXPECT_EQ(tables, (std::multiset<SocketTableKind>{SocketTableKind::tcp4, SocketTableKind::udp4, SocketTableKind::udp4,
                                                      SocketTableKind::unixDomain}));
    EXPECT_EQ(recording.found, 4u);
    EXPECT_EQ(net.endpoints.size(), 4u);
}

// From now on socket(AF_NETLINK, ...) fails with EACCES in this process, as it does where a security policy
// refuses the netlink socket the socket tables are read through. False when no filter can be set.
bool refuseNetlinkSockets() {
    constexpr uint32_t kFirstArgument = offsetof(seccomp_data, args[0]) + (__BYTE_ORDER == __LITTLE_ENDIAN ? 0 : 4);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A process whose socket tables the kernel will not show: its network answer is refused, not "no sockets".
TEST_F(LiveDescriptors, SocketTablesTheKernelRefusesMakeTheNetworkAnswerRestricted) {
    if (quillmoor::testing::kUnderThreadSanitizer) {
        GTEST_SKIP() << "the forked child starts a worker thread, and ThreadSanitizer starts none in a child forked "
                        "from a process with threads (as this suite's is once an earlier test has left one)";
    }
    constexpr int kNoFilter = 2;
    quillmoor::testing::ForkedChild querying([&] {
        if (!refuseNetlinkSockets()) ::_exit(kNoFilter);
        // A worker of its own: the program's was forked without its threads.
        StallTolerantWorker worker(SystemClock::instance());
        // Its own descriptors: the fixture's TCP listener, datagram and Unix sockets.
        const NetworkResult net = queryNetwork(ProcFs(), sockets, ::getpid(), {.kinds = false, .worker = &worker});
        ::_exit(net.state == CapabilityState::restricted("permission denied (sock_diag)") && net.endpoints.empty() ? 0 : 1);
    });
    const int status = querying.reap();
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the network answer was not refused";
}

TEST_F(LiveDescriptors, EndedChildIsTerminated) {
    pid_t pid;
    {
        HoldingChild child;
        pid = child.pid();
    }
    EXPECT_EQ(queryFileDescriptors(ProcFs(), sockets, pid).state.kind, CapabilityKind::terminated);
}

}  // namespace
}  // namespace quillmoor::native

namespace quillmoor::native {
namespace {

// A process of the same user that holds capabilities its observer lacks: the kernel lists its descriptors to
// the observer but refuses every link. The answer must say so (and so bring in the helper), not "nothing open".
TEST(LiveDescriptorsOfAMoreCapableProcess, AreRestrictedNotEmpty) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up a capable process of another user";
    }
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    quillmoor::testing::ForkedChild target([&] {
        // Keeps its capabilities across the change of user, and stays readable to that user.
        if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0 || ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
            ::_exit(1);
        }
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            ::listen(listener, 1) != 0) {
            ::_exit(1);
        }
        ::close(ready[0]);
        ::close(ready[1]);  // settled
        quillmoor::testing::pauseForever();
    });
    ::close(ready[1]);
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0) {
    }
    ::close(ready[0]);

    KernelSocketTableSource sockets;
    const RefusalReport report = queryAsNobody("/proc", sockets, target.pid());
    ASSERT_TRUE(report.ranAsNobody);
    EXPECT_TRUE(report.filesRefused);
    EXPECT_TRUE(report.networkRefused);
}

}  // namespace
}  // namespace quillmoor::native
