// Asks polkit on the system bus (CheckAuthorization with a unix-process subject of pid, start time and
// uid), letting the user's authentication agent prompt when the policy says auth_admin_keep. Every check
// carries a cancellation id: while polkit has not answered, the asking thread watches the client's
// connection, and a client that leaves has its check cancelled (CancelCheckAuthorization, which also
// takes the prompt off the screen) instead of holding the thread until someone answers.
#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>

#include "HelperAuthorizer.h"

namespace quillmoor::helper {

class PolkitAuthorizer final : public HelperAuthorizer {
public:
    // `timeoutMs` bounds the wait, which includes the time a person takes to answer the prompt.
    explicit PolkitAuthorizer(int timeoutMs = 120'000);
    ~PolkitAuthorizer() override;
    PolkitAuthorizer(const PolkitAuthorizer &) = delete;
    PolkitAuthorizer &operator=(const PolkitAuthorizer &) = delete;

    AuthorizationDecision check(const HelperPeer &peer, const char *actionId, bool allowInteraction,
                                int watchedFd) override;
    std::chrono::milliseconds interactionTimeout() const override { return std::chrono::milliseconds(timeoutMs_); }

private:
    int timeoutMs_;
    std::atomic<uint64_t> checks_{0};
    // Hears polkit's answers (QtDBus hands them to a thread with an event loop), so that the asking
    // threads can wait for an answer and their client at once.
    QThread answers_;
    QObject *context_ = nullptr;
};

}  // namespace quillmoor::helper
