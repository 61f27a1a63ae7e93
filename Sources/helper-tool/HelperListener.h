// Accepts connections on the listening socket and serves each on its own thread, one request after
// another: a frame in, a frame out, under the size cap and the read time-out. The peer is read from the
// kernel as it is accepted, and counted as its login user (LoginUser); a peer whose connecting process
// cannot be known, or has ended, can be authorised for nothing and is turned away at once, told which.
// Where the kernel gives no pidfd of the peer with the socket, the process at its pid must be shown to
// hold the connection, at a cost its client decides: that is done off the accepting thread, in the lane of
// the user it counts as (IdentityLanes). Connections are shared out per user (ConnectionSlots, which may
// close one for another user while it waits for a request, and may let a newcomer in without a slot until
// its request is read), and each lives for a bounded number of requests and time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ConnectionSlots.h"
#include "HelperService.h"
#include "IdentityLanes.h"
#include "ListenerQueue.h"
#include "LoginUser.h"

namespace quillmoor::helper {

struct HelperListenerLimits {
    uint32_t maxRequestBytes;
    std::chrono::milliseconds readTimeout;
    std::chrono::milliseconds writeTimeout;
    ConnectionSlotLimits connections;
    int maxRequestsPerConnection;
    std::chrono::milliseconds connectionLifetime;

    static HelperListenerLimits standard();
};

class HelperListener {
public:
    HelperListener(int listenFd, HelperService &service, HelperListenerLimits limits = HelperListenerLimits::standard(),
                   PeerReading reading = {});

    // Accepts until the socket fails; never returns in normal operation.
    void run();

    // Runs in the lane before a peer is shown to hold its connection. Set only by the test variant, to
    // hold one user's lane as a client with a great many descriptors would.
    std::function<void(const HelperPeer &)> beforeHolderCheck;

private:
    // Gives an identified peer's connection a slot and a serving thread, or turns it away; closes `fd` then.
    void admit(int fd, const HelperPeer &peer, const CountedUser &counted);
    void serve(const std::shared_ptr<HelperConnection> &connection, const HelperPeer &peer);
    void refuse(int fd, const HelperPeer &peer, ConnectionSlots::Refusal why);
    void refuse(int fd, const HelperPeer &peer, ConnectionSlots::Refusal why, const QString &reason);
    void refuseUnknown(int fd, const HelperPeer &peer, HelperPeer::Unknown why);

    HelperService &service_;
    HelperListenerLimits limits_;
    PeerReading reading_;
    ConnectionSlots slots_;
    ListenerQueue queue_;
    IdentityLanes lanes_;
};

}  // namespace quillmoor::helper
