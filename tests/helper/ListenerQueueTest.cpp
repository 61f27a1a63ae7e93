// The helper's listening socket, accepted from in queue order: each connection comes with its client's
// end as the listener's queue named it, for a client in a network namespace of its own as for any other,
// and without one while the queue is too long for the kernel to list.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "ClientInOwnNetwork.h"
#include "ListenerQueue.h"
#include "UnixListener.h"

namespace quillmoor::helpertest {
namespace {

using testing::ClientInOwnNetwork;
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

// Raises this process's descriptor limit for the scope.
class MoreDescriptors {
public:
    explicit MoreDescriptors(rlim_t wanted) {
        ::getrlimit(RLIMIT_NOFILE, &before_);
        rlimit raised = before_;
        raised.rlim_cur = wanted;
        // Past the hard limit only with the right to raise it (root).
        if (raised.rlim_max != RLIM_INFINITY && raised.rlim_max < wanted) raised.rlim_max = wanted;
        raised_ = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~MoreDescriptors() { ::setrlimit(RLIMIT_NOFILE, &before_); }
    MoreDescriptors(const MoreDescriptors &) = delete;
    MoreDescriptors &operator=(const MoreDescriptors &) = delete;
    bool raised() const { return raised_; }

private:
    rlimit before_{};
    bool raised_ = false;
};

TEST(ListenerQueue, WhileMoreWaitThanTheKernelListsTheClientsEndsAreUnknownAndThenKnownAgain) {
    constexpr int kWaiting = 3000;  // about a thousand fit one answer of the kernel
    const MoreDescriptors room(kWaiting + 256);
    if (!room.raised()) GTEST_SKIP() << "too few descriptors allowed here";
    const UnixListener listening(kWaiting);
    ASSERT_GE(listening.fd(), 0);
    std::vector<int> clients;
    for (int i = 0; i < kWaiting; ++i) {
        const int client = listening.connectOne();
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
    helper::ListenerQueue queue(listening.fd(), true);
    int unknown = 0;
    bool knownAgain = false;
    for (const int client : clients) {
        const helper::ListenerQueue::Accepted accepted = queue.next();
        ASSERT_GE(accepted.fd, 0);
        if (!accepted.clientEnd) {
            // Unknown only before it is known again.
            EXPECT_FALSE(knownAgain);
            ++unknown;
        } else {
            knownAgain = true;
            EXPECT_EQ(*accepted.clientEnd, socketInodeOf(client));
        }
        ::close(accepted.fd);
    }
    EXPECT_GT(unknown, 0);
    EXPECT_TRUE(knownAgain);
    closeClients();
}

}  // namespace
}  // namespace quillmoor::helpertest
