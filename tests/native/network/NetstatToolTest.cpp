// The real network tool under the real sampler, on loopback traffic the test makes itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "network/NetstatCsv.h"
#include "network/NetworkSampler.h"
#include "platform/SockDiag.h"
#include "platform/SpawnedProcess.h"
#include "TestPaths.h"

namespace quillmoor::native {
namespace {

const std::string kToolPath = quillmoor::testing::testBinaryDir() + "/native/tools/netstat/quillmoor-netstat";
constexpr auto kPatience = std::chrono::seconds(60);

// Loops because one read or write on a stream socket may move only part of the buffer. True means
// the whole buffer has moved; an error or an early end of stream gives false.
bool transfer(int fd, std::vector<char> &buffer, bool sending) {
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = sending ? ::write(fd, buffer.data() + done, buffer.size() - done)
                            : ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Zero means the kernel answered a trial dump of IPv4 TCP sockets; the sockets themselves are
// thrown away. The tests that need real traffic figures skip on any other value.
int sockDiagError() {
    std::vector<InetSocket> probe;
    return dumpInetSockets(IPPROTO_TCP, AF_INET, true, probe);
}

// A listening TCP socket on a free loopback port, and its address.
void listenOnLoopback(int &listener, sockaddr_in &address) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The callers pass a zeroed address, so port 0 lets the kernel choose; getsockname below
    // writes the chosen port back for the client to connect to.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
}

TEST(NetstatToolTest, ExitsAtTheEndOfItsInput) {
    SpawnedProcess tool;
    ASSERT_EQ(tool.start({kToolPath, "-s", "1"}), 0);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polling in 100 ms slices keeps the deadline checked while the tool is silent. Single-byte
    // reads stop exactly at the first line break, which is not stored.
    for (char c = 0; c != '\n' && std::chrono::steady_clock::now() < deadline;) {
        pollfd pfd{tool.stdoutFd(), POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0 && ::read(tool.stdoutFd(), &c, 1) == 1 && c != '\n') line.push_back(c);
    }
    EXPECT_EQ(line, kNetstatHeader);
    // The end of input is the only signal to exit given here, and what remains of the same 60
    // seconds bounds the wait.
    tool.closeInput();
    while (!tool.hasExited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(tool.hasExited());
}

TEST(NetstatToolTest, SeesAClientsLoopbackBytes) {
    if (const int err = sockDiagError(); err != 0) {
        GTEST_SKIP() << "sock_diag is not available here: " << err;
    }
    // Unequal sizes make swapped directions show: the client should gain 3145745 bytes sent and
    // 1048581 received.
    constexpr size_t kSent = 3 * 1024 * 1024 + 17;
    constexpr size_t kReceived = 1024 * 1024 + 5;

    int listener = -1;
    sockaddr_in address{};
    ASSERT_NO_FATAL_FAILURE(listenOnLoopback(listener, address));
    // This pipe steers the client: one byte starts its transfer, and closing the parent's write
    // end lets it leave. The child closes its own copy of that end, or its last read would never
    // see the end of the pipe.
    int control[2];
    ASSERT_EQ(::pipe(control), 0);

    // The client is a process of its own, so that its bytes are told apart from the server's.
    pid_t client = ::fork();
    ASSERT_GE(client, 0);
    // The child leaves by _exit, so it never runs the rest of the test or the parent's exit
    // handlers; codes 1 to 3 tell which stage failed.
    if (client == 0) {
        ::close(control[1]);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) ::_exit(1);
        char go = 0;
        if (::read(control[0], &go, 1) != 1) ::_exit(2);
        std::vector<char> out(kSent, 'x');
        std::vector<char> in(kReceived);
        if (!transfer(fd, out, true) || !transfer(fd, in, false)) ::_exit(3);
        // Staying alive keeps the pid and its socket in place until the parent has seen the final
        // totals.
        while (::read(control[0], &go, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(control[0]);
    int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);

    SpawningNetworkToolLauncher launcher;
    NetworkSampler sampler(kToolPath, launcher, SystemClock::instance());
    // The sampler advances when it is asked, so this loop keeps asking. It returns the client's
    // first rate that satisfies done, or rates of -1 once 60 seconds are over, which the
    // assertions after each call catch.
    auto waitFor = [&](auto done) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            NetworkRateMap rates = sampler.latestRatesByPid(1000);
            if (auto it = rates.find(client); it != rates.end() && done(it->second)) return it->second;
            if (std::chrono::steady_clock::now() > deadline) return NetworkRate{-1.0, -1.0, 0, 0};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    NetworkRate before = waitFor([](const NetworkRate &) { return true; });
    ASSERT_GE(before.rx_bytes_per_sec, 0.0) << "the client never showed up; status "
                                             << static_cast<int>(sampler.status());
    EXPECT_EQ(sampler.status(), NetworkSamplerStatus::active);

    ASSERT_EQ(::write(control[1], "g", 1), 1);
    std::vector<char> in(kSent);
    std::vector<char> out(kReceived, 'y');
    // The server reads before it writes because the client writes first; if both wrote at once,
    // full socket buffers could block both for good.
    ASSERT_TRUE(transfer(server, in, false));
    ASSERT_TRUE(transfer(server, out, true));

    NetworkRate after = waitFor([&](const NetworkRate &rate) {
        // Directions are the client's: its tx total grows by what the server read. Totals are
        // compared because a rate falls back to zero once traffic stops.
        return rate.tx_total_bytes >= before.tx_total_bytes + kSent &&
               rate.rx_total_bytes >= before.rx_total_bytes + kReceived;
    });
    ASSERT_GE(after.rx_bytes_per_sec, 0.0) << "the bytes never showed up";
    // Payload bytes only; a few bytes of slack for what the kernel counts around the handshake.
    EXPECT_LE(after.tx_total_bytes - before.tx_total_bytes, kSent + 64);
    EXPECT_LE(after.rx_total_bytes - before.rx_total_bytes, kReceived + 64);

    ::close(control[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(server);
    ::close(listener);
    sampler.shutdown();
}

TEST(NetstatToolTest, ABurstFromAProcessWithoutSocketsBeforeShowsARate) {
    if (const int err = sockDiagError(); err != 0) {
        GTEST_SKIP() << "sock_diag is not available here: " << err;
    }
    constexpr size_t kBurst = 16 * 1024 * 1024;
    int listener = -1;
    sockaddr_in address{};
    ASSERT_NO_FATAL_FAILURE(listenOnLoopback(listener, address));

    // The stream is under way (the listener's own row makes blocks) before the sender has a socket.
    SpawningNetworkToolLauncher launcher;
    NetworkSampler sampler(kToolPath, launcher, SystemClock::instance());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The comma operator calls the sampler for its side effect, discards the rates and tests only
    // the sample count.
    while (sampler.latestRatesByPid(1000), sampler.samplesTaken() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no sample ever came";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    int control[2];
    ASSERT_EQ(::pipe(control), 0);
    pid_t sender = ::fork();
    ASSERT_GE(sender, 0);
    if (sender == 0) {
        ::close(control[1]);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) ::_exit(1);
        std::vector<char> out(kBurst, 'z');
        if (!transfer(fd, out, true)) ::_exit(3);
        char go = 0;
        while (::read(control[0], &go, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(control[0]);
    int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);
    // Draining the socket lets the sender's blocking writes finish; afterwards all 16777216 bytes
    // have crossed.
    std::vector<char> in(kBurst);
    ASSERT_TRUE(transfer(server, in, false));

    // The sender's first row already carries the whole burst; it must show as a rate, not a baseline.
    double sendRate = 0.0;
    while (sendRate == 0.0 && std::chrono::steady_clock::now() < deadline) {
        NetworkRateMap rates = sampler.latestRatesByPid(1000);
        if (auto it = rates.find(sender); it != rates.end()) {
            sendRate = it->second.tx_bytes_per_sec;
            // With the full burst in the total and a rate of zero, no further traffic can raise
            // the rate, so the loop gives up early and the check below fails.
            if (sendRate == 0.0 && it->second.tx_total_bytes >= kBurst) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(sendRate, 0.0);

    ::close(control[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(sender, &status, 0), sender);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(server);
    ::close(listener);
    sampler.shutdown();
}

}  // namespace
}  // namespace quillmoor::native
