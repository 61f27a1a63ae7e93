// Asks polkit on the system bus (CheckAuthorization with a unix-process subject of pid, start time and
// uid), letting the user's authentication agent prompt when the policy says auth_admin_keep. Every check
// carries a cancellation id: while polkit has not answered, the asking thread watches the client's
// connection, and a client that leaves has its check cancelled (CancelCheckAuthorization, which also
// takes the prompt off the screen) instead of holding the thread until someone answers.
#pragma once

#include <atomic>
#include <cstdint>

#include "HelperAuthorizer.h"
#include "SdBusThread.h"

namespace quillmoor::helper {

class PolkitAuthorizer final : public HelperAuthorizer {
public:
    // `timeoutMs` bounds the wait, which includes the time a person takes to answer the prompt.
    explicit PolkitAuthorizer(int timeoutMs = 120'000);

    AuthorizationDecision check(const HelperPeer &peer, const char *actionId, bool allowInteraction,
                                int watchedFd) override;
    std::chrono::milliseconds interactionTimeout() const override { return std::chrono::milliseconds(timeoutMs_); }

private:
    int timeoutMs_;
    std::atomic<uint64_t> checks_{0};
    // Owns the connection to the system bus. The connection threads hand it their checks and cancellations,
    // in the order they post them, and wait for the answer, and for their client, on their own.
    SdBusThread bus_;
};

}  // namespace quillmoor::helper
