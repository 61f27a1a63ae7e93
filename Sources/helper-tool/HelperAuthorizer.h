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
    abandoned,    // the client left (or its connection was closed) before the answer: the check was cancelled
    crowded,      // the user has as many authentications waiting as it may: this one was not started
    promptsFull,  // all users together have as many waiting as they may: this one was not started
};

class HelperAuthorizer {
public:
    virtual ~HelperAuthorizer() = default;
    // With `allowInteraction` the authority may ask the user to authenticate, which takes as long as the
    // user does, up to interactionTimeout(). `watchedFd`, when not -1, is the client's connection: once it
    // hangs up (the client left, or the connection was closed to make room for another user) nobody waits
    // for the answer any more, so the check is cancelled and `abandoned` returned at once.
    virtual AuthorizationDecision check(const HelperPeer &peer, const char *actionId, bool allowInteraction,
                                        int watchedFd) = 0;
    virtual std::chrono::milliseconds interactionTimeout() const = 0;
};

const char *authorizationDecisionName(AuthorizationDecision decision);

}  // namespace quillmoor::helper
