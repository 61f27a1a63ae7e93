// Decides whether a caller that is not root may have one action done for it. The helper asks before
// every request, first without letting the authority ask the user; tests replace the authority.
#pragma once

#include <chrono>
#include <cstdint>

#include "HelperPeer.h"

namespace quillmoor::helper {

enum class AuthorizationDecision {
    authorized,
    denied,
    challenge,    // the authority wants the user to authenticate and nobody could ask
    unavailable,  // no authority answered
};

class HelperAuthorizer {
public:
    virtual ~HelperAuthorizer() = default;
    // With `allowInteraction` the authority may ask the user to authenticate, which takes as long as the
    // user does, up to interactionTimeout().
    virtual AuthorizationDecision check(const HelperPeer &peer, const char *actionId, bool allowInteraction) = 0;
    virtual std::chrono::milliseconds interactionTimeout() const = 0;
};

const char *authorizationDecisionName(AuthorizationDecision decision);

}  // namespace quillmoor::helper
