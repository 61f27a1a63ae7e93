// Accepts connections on the listening socket and serves each on its own thread, one request after
// another: a frame in, a frame out, under the size cap and the read time-out. The peer is read from the
// kernel as it is accepted, and counted as its login user (LoginUser); a peer whose connecting process
// cannot be known, or has ended, can be authorised for nothing and is turned away at once. Connections
// are shared out per user (ConnectionSlots, which may close one for another user while it waits for a
// request, and may let a newcomer in without a slot until its request is read), and each lives for a
// bounded number of requests and time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "ConnectionSlots.h"
#include "HelperService.h"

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

private:
    void serve(const std::shared_ptr<HelperConnection> &connection, const HelperPeer &peer);
    void refuse(int fd, const HelperPeer &peer, ConnectionSlots::Refusal why);
    void refuseUnknown(int fd, const HelperPeer &peer);

    int listenFd_;
    HelperService &service_;
    HelperListenerLimits limits_;
    PeerReading reading_;
    ConnectionSlots slots_;
};

}  // namespace quillmoor::helper
