// Decides whether a caller that is not root may have one action done for it. The helper asks before
// every request; tests replace the authority.
#pragma once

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
    virtual AuthorizationDecision check(const HelperPeer &peer, const char *actionId) = 0;
};

const char *authorizationDecisionName(AuthorizationDecision decision);

}  // namespace quillmoor::helper
