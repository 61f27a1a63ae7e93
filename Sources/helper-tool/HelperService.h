// Answers one request of an identified peer: authorises it, checks the process identity it names,
// runs the query or sends the signal, logs it and builds the reply. Stateless apart from the log;
// connection threads call it concurrently.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"
#include "BoundedWork.h"
#include "HelperAuthorizer.h"
#include "HelperConnection.h"
#include "HelperPeer.h"

namespace quillmoor::helper {

class HelperService {
public:
    // `ownPid` is the helper's own pid, which it never inspects or signals. The service outlives every
    // worker it starts (it lives as long as the process). Queries and signals each have `work`'s limits,
    // counted apart: a signal never waits behind queries.
    HelperService(HelperAuthorizer &authorizer, int32_t ownPid, BoundedWorkLimits work = BoundedWorkLimits::standard());

    struct Answer {
        std::string bytes;            // the reply frame's payload
        bool keepConnection = true;   // false after a request whose work ran out of time
    };
    // Request bytes in, reply bytes out (one frame's payload each). `connection`, when given, is the one
    // the request came on: nothing is done for a client that left or whose connection was closed before
    // the work began, and a wait for authentication is announced on it when the client asked.
    Answer handle(const HelperPeer &peer, std::string_view requestBytes, HelperConnection *connection = nullptr);
    core::HelperReply handle(const HelperPeer &peer, const core::HelperRequest &request,
                             HelperConnection *connection = nullptr);

    // Runs first in every worker, with the request it works on. Set only by tests and the test variant,
    // to stand in for a file system that never answers.
    std::function<void(const core::HelperRequest &)> workPrelude;

    // The reason given with a restricted reply for a process the helper will not touch.
    static QString refusedTargetReason();

private:
    std::optional<core::HelperReply> refusal(const HelperPeer &peer, const core::HelperRequest &request,
                                             HelperConnection *connection);
    AuthorizationDecision authorize(const HelperPeer &peer, const char *action, HelperConnection *connection);
    core::HelperReply query(const core::HelperRequest &request);
    core::HelperReply signal(const HelperPeer &peer, const core::HelperRequest &request, WorkClaim &claim,
                             HelperConnection *connection);
    core::HelperReply diagnostics();

    core::HelperReply bounded(const HelperPeer &peer, const core::HelperRequest &request, HelperConnection *connection);

    HelperAuthorizer &authorizer_;
    int32_t ownPid_;
    BoundedWork queries_;
    BoundedWork signals_;
};

}  // namespace quillmoor::helper
