// Accepts connections on the listening socket and serves each on its own thread, one request after
// another: a frame in, a frame out, under the size cap and the read time-out, with a cap on how many
// connections are served at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "HelperService.h"

namespace quillmoor::helper {

struct HelperListenerLimits {
    uint32_t maxRequestBytes;
    std::chrono::milliseconds readTimeout;
    std::chrono::milliseconds writeTimeout;
    int maxConnections;

    static HelperListenerLimits standard();
};

class HelperListener {
public:
    HelperListener(int listenFd, HelperService &service, HelperListenerLimits limits = HelperListenerLimits::standard());

    // Accepts until the socket fails; never returns in normal operation.
    void run();

private:
    void serve(int fd);

    int listenFd_;
    HelperService &service_;
    HelperListenerLimits limits_;
    std::atomic<int> active_{0};
};

}  // namespace quillmoor::helper
