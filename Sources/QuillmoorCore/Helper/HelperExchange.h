// One request to the helper on a connection of its own: connect, send the frame, read the reply frame,
// all within one deadline. Nothing is kept between requests, so a helper that stopped answering costs
// one failed call and the next call connects afresh. Blocking; callable from any thread.
#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <string>

#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"

namespace quillmoor::core {

struct HelperExchangeResult {
    std::optional<HelperReply> reply;
    QString failure;  // why there is no reply: not reachable, timed out, closed, unreadable
};

class HelperExchange {
public:
    static HelperExchangeResult run(const std::string &socketPath, const HelperRequest &request,
                                    std::chrono::milliseconds timeout);
    // The request and its reply on a connected, non-blocking stream socket.
    static HelperExchangeResult over(int fd, const HelperRequest &request, std::chrono::milliseconds timeout);
};

}  // namespace quillmoor::core
