// The helper's listening socket, accepted from in queue order: each connection comes with its client's
// end as the listener's queue named it, for a client in a network namespace of its own as for any other,
// also behind more than the kernel names for the listener alone, and without one while the kernel cannot
// name the queue; the queue is read again only once what it named, or could have named, has been taken.
// On a listener that does not block, as systemd hands it over, a connection is waited for asleep.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ClientInOwnNetwork.h"
#include "ListenerQueue.h"
#include "MoreDescriptors.h"
#include "ProcessState.h"
#include "UnixListener.h"

namespace quillmoor::helpertest {
namespace {

using testing::ClientInOwnNetwork;
using testing::MoreDescriptors;
using testing::UnixListener;
using testing::socketInodeOf;

TEST(ListenerQueue, EachConnectionComesWithItsClientsEndInTheOrderTheyCame) {
    const UnixListener listening(8);
    ASSERT_GE(listening.fd(), 0);
    // First, so that its child holds none of the other clients' ends.
    const ClientInOwnNetwork elsewhere(listening.path());
    if (elsewhere.inode() == 0) GTEST_SKIP() << "no client in a network namespace of its own can be made here";
    const int here = listening.connectOne();
    const int gone = listening.connectOne();
    ASSERT_GE(here, 0);
    ASSERT_GE(gone, 0);
    ::close(gone);
    helper::ListenerQueue queue(listening.fd(), true);
    struct Expected {
        const char *who;
        uint64_t clientEnd;
    };
    for (const Expected &e : {Expected{"in its own network namespace", elsewhere.inode()}, Expected{"here", socketInodeOf(here)},
                              Expected{"closed before it was accepted", 0}}) {
        const helper::ListenerQueue::Accepted accepted = queue.next();
        ASSERT_GE(accepted.fd, 0) << e.who;
        EXPECT_EQ(accepted.clientEnd, std::optional<uint64_t>(e.clientEnd)) << e.who;
        ::close(accepted.fd);
    }
    // One that comes after the queue was read is read anew.
    const int later = listening.connectOne();
    const helper::ListenerQueue::Accepted accepted = queue.next();
    EXPECT_EQ(accepted.clientEnd, std::optional<uint64_t>(socketInodeOf(later)));
    ::close(accepted.fd);
    ::close(later);
    ::close(here);
}

// A lister that notes how many connections had been accepted each time the queue was read.
class WatchedLister final : public helper::QueueLister {
public:
    using Answer = std::function<int(int listenFd, std::vector<uint64_t> &out)>;
    WatchedLister(Answer answer, uint32_t mostListed, const int &accepted)
        : answer_(std::move(answer)), mostListed_(mostListed), accepted_(accepted) {}
    int list(int listenFd, std::vector<uint64_t> &out) override {
        readAt.push_back(accepted_);
        return answer_(listenFd, out);
    }
    uint32_t mostListed() const override { return mostListed_; }

    std::vector<int> readAt;  // connections accepted before each reading

private:
    Answer answer_;
    uint32_t mostListed_;
    const int &accepted_;
};

TEST(ListenerQueue, TheQueueIsReadAgainOnlyOnceWhatItNamedOrCouldHaveNamedIsTaken) {
    struct Reading {
        int error;
        std::vector<uint64_t> names;
    };
    using Names = std::vector<std::optional<uint64_t>>;
    constexpr std::nullopt_t unnamed = std::nullopt;
    struct Case {
        const char *name;
        std::vector<Reading> readings;  // in turn
        std::vector<int> readAt;
        Names names;  // of the connections, in the order they are accepted
    };
    // One reading names at most 3 here.
    const Case cases[] = {
        {"each name taken before the next reading", {{0, {11, 12, 13}}, {0, {14, 15}}}, {0, 3}, {11, 12, 13, 14, 15}},
        {"after a failed reading, as many accepts as a reading names",
         {{EMSGSIZE, {}}, {EACCES, {}}, {0, {21, 22}}},
         {0, 3, 6},
         {unnamed, unnamed, unnamed, unnamed, unnamed, unnamed, 21, 22}},
        {"a queue's head, where only that fit", {{ENOBUFS, {31, 32}}, {0, {33}}}, {0, 2}, {31, 32, 33}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const UnixListener listening(16);
        ASSERT_GE(listening.fd(), 0);
        std::vector<int> clients;
        for (std::size_t i = 0; i < c.names.size(); ++i) clients.push_back(listening.connectOne());
        int accepted = 0;
        std::size_t turn = 0;
        WatchedLister lister(
            [&](int, std::vector<uint64_t> &out) {
                if (turn >= c.readings.size()) return EIO;
                out = c.readings[turn].names;
                return c.readings[turn++].error;
            },
            3, accepted);
        helper::ListenerQueue queue(listening.fd(), lister);
        Names got;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const helper::ListenerQueue::Accepted next = queue.next();
            ASSERT_GE(next.fd, 0);
            ++accepted;
            got.push_back(next.clientEnd);
            ::close(next.fd);
        }
        EXPECT_EQ(got, c.names);
        EXPECT_EQ(lister.readAt, c.readAt);
        for (const int client : clients) ::close(client);
    }
}

// A listener handed over non-blocking (as systemd does for a unit with NonBlocking=yes; the helper's
// descriptor shares that open file and leaves its flags alone): accept() finds nothing at once there instead
// of waiting. Whether the queue is read or not, and after a
// reading that failed, a thread waiting in next() is seen asleep and stays asleep while nothing connects
// (one that spins in accept() is never seen asleep), and the next connection wakes it.
TEST(ListenerQueue, AConnectionIsWaitedForAsleepOnAListenerThatDoesNotBlock) {
    enum class Reading { none, kernel, failing };
    struct Case {
        const char *name;
        Reading reading;
        int before;  // connections accepted before the wait
    };
    const Case cases[] = {
        {"the queue not read (each peer's pidfd names it)", Reading::none, 0},
        {"the queue read, before any connection", Reading::kernel, 0},
        {"the queue read, after a connection it named", Reading::kernel, 1},
        {"after a reading that failed, and a connection taken unnamed", Reading::failing, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const UnixListener listening(8, SOCK_NONBLOCK);
        ASSERT_GE(listening.fd(), 0);
        int accepted = 0;
        // One reading names at most 3 here: the wait comes while more accepts are due before the next.
        WatchedLister failing([](int, std::vector<uint64_t> &) { return EMSGSIZE; }, 3, accepted);
        const auto queue = c.reading == Reading::failing
                               ? std::make_unique<helper::ListenerQueue>(listening.fd(), failing)
                               : std::make_unique<helper::ListenerQueue>(listening.fd(), c.reading == Reading::kernel);
        for (int i = 0; i < c.before; ++i) {
            const int client = listening.connectOne();
            const helper::ListenerQueue::Accepted taken = queue->next();
            ASSERT_GE(taken.fd, 0);
            ++accepted;
            ::close(taken.fd);
            ::close(client);
        }
        std::atomic<pid_t> waiter{0};
        helper::ListenerQueue::Accepted woken;
        std::thread waiting([&] {
            waiter.store(::gettid());
            woken = queue->next();
        });
        while (waiter.load() == 0) std::this_thread::yield();
        EXPECT_TRUE(testing::seenResting(::getpid(), waiter.load(), std::chrono::milliseconds(100), 500));
        const int client = listening.connectOne();
        waiting.join();
        EXPECT_GE(woken.fd, 0);
        const std::optional<uint64_t> named =
            c.reading == Reading::kernel ? std::optional<uint64_t>(socketInodeOf(client)) : std::nullopt;
        EXPECT_EQ(woken.clientEnd, named);
        if (woken.fd >= 0) ::close(woken.fd);
        ::close(client);
    }
}

TEST(ListenerQueue, AQueueNotToBeReadNamesNoClient) {
    const UnixListener listening(4);
    ASSERT_GE(listening.fd(), 0);
    const int client = listening.connectOne();
    ASSERT_GE(client, 0);
    helper::ListenerQueue queue(listening.fd(), false);
    const helper::ListenerQueue::Accepted accepted = queue.next();
    ASSERT_GE(accepted.fd, 0);
    EXPECT_FALSE(accepted.clientEnd.has_value());
    ::close(accepted.fd);
    ::close(client);
}

TEST(ListenerQueue, AQueueLongerThanTheKernelNamesForTheListenerAloneIsNamedWholeAtOnce) {
    constexpr int kWaiting = 3000;  // more than an answer for the listener alone names (1,957)
    const MoreDescriptors room(kWaiting + 256);
    if (!room.raised()) GTEST_SKIP() << "too few descriptors allowed here";
    const UnixListener listening(kWaiting + 1);
    ASSERT_GE(listening.fd(), 0);
    std::vector<int> clients;
    for (int i = 0; i < kWaiting; ++i) {
        // Where the kernel lets fewer wait, connect() would wait for room.
        const int client = testing::connectUnix(listening.path(), false);
        if (client < 0) break;
        clients.push_back(client);
    }
    const auto closeClients = [&] {
        for (const int client : clients) ::close(client);
    };
    if (clients.size() < static_cast<std::size_t>(kWaiting)) {
        closeClients();
        GTEST_SKIP() << "the listener takes fewer waiting connections here";
    }
    // Last in the queue, behind all the others: only the queue names its end.
    const ClientInOwnNetwork elsewhere(listening.path());
    std::vector<std::optional<uint64_t>> expected;
    for (const int client : clients) expected.push_back(socketInodeOf(client));
    if (elsewhere.inode() != 0) expected.push_back(elsewhere.inode());
    int accepted = 0;
    const std::unique_ptr<helper::QueueLister> kernel = helper::kernelQueueLister();
    WatchedLister lister([&](int fd, std::vector<uint64_t> &out) { return kernel->list(fd, out); },
                         kernel->mostListed(), accepted);
    helper::ListenerQueue queue(listening.fd(), lister);
    std::vector<std::optional<uint64_t>> named;
    while (named.size() < expected.size()) {
        const helper::ListenerQueue::Accepted next = queue.next();
        ASSERT_GE(next.fd, 0);
        ++accepted;
        named.push_back(next.clientEnd);
        ::close(next.fd);
    }
    EXPECT_EQ(named, expected);
    // Read once, when the first came.
    EXPECT_EQ(lister.readAt, std::vector<int>{0});
    closeClients();
}

}  // namespace
}  // namespace quillmoor::helpertest
