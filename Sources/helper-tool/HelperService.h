// Answers one request of an identified peer: authorises it, checks the process identity it names,
// runs the query or sends the signal, logs it and builds the reply. Stateless apart from the log;
// connection threads call it concurrently.
#pragma once

#include <string>
#include <string_view>

#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"
#include "HelperAuthorizer.h"
#include "HelperPeer.h"

namespace quillmoor::helper {

class HelperService {
public:
    // `ownPid` is the helper's own pid, which it never inspects or signals.
    HelperService(HelperAuthorizer &authorizer, int32_t ownPid);

    // Request bytes in, reply bytes out (one frame's payload each).
    std::string handle(const HelperPeer &peer, std::string_view requestBytes);
    core::HelperReply handle(const HelperPeer &peer, const core::HelperRequest &request);

    // The reason given with a restricted reply for a process the helper will not touch.
    static QString refusedTargetReason();

private:
    std::optional<core::HelperReply> refusal(const HelperPeer &peer, const core::HelperRequest &request);
    core::HelperReply query(const core::HelperRequest &request);
    core::HelperReply signal(const HelperPeer &peer, const core::HelperRequest &request);
    core::HelperReply diagnostics();

    HelperAuthorizer &authorizer_;
    int32_t ownPid_;
};

}  // namespace quillmoor::helper
