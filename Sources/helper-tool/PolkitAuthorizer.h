// Asks polkit on the system bus (CheckAuthorization with a unix-process subject of pid, start time and
// uid), letting the user's authentication agent prompt when the policy says auth_admin_keep.
#pragma once

#include <QString>

#include "HelperAuthorizer.h"

namespace quillmoor::helper {

class PolkitAuthorizer final : public HelperAuthorizer {
public:
    // `timeoutMs` bounds the wait, which includes the time a person takes to answer the prompt.
    explicit PolkitAuthorizer(int timeoutMs = 120'000);
    AuthorizationDecision check(const HelperPeer &peer, const char *actionId, bool allowInteraction) override;
    std::chrono::milliseconds interactionTimeout() const override { return std::chrono::milliseconds(timeoutMs_); }

private:
    int timeoutMs_;
};

}  // namespace quillmoor::helper
