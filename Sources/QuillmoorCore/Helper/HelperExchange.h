// One request to the helper on a connection of its own: connect, send the frame, read the reply frame,
// all within one deadline. Nothing is kept between requests, so a helper that stopped answering costs
// one failed call and the next call connects afresh. Blocking; callable from any thread.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"

namespace quillmoor::core {

struct HelperExchangeResult {
    std::optional<HelperReply> reply;
    QString failure;  // why there is no reply: not reachable, timed out, closed, untrusted, unreadable
    bool waitedForAuthorization = false;  // the helper said the request waited for the user to authenticate
};

struct HelperExchangeOptions {
    // Who may serve the socket (its owner as the kernel reports the listening process): root, and in the
    // test run modes the user's own uid. Anyone else is told nothing.
    std::vector<uint32_t> trustedServerUids{0};
    // Called, on the calling thread, when the helper says the request waits for the user to authenticate;
    // the wait then lasts as long as the helper says it may, whatever `timeout` was.
    std::function<void()> authorizing;
};

class HelperExchange {
public:
    // The most a helper's notice may extend the wait: longer than any authentication the helper allows.
    static constexpr std::chrono::milliseconds maxAuthorizationWait{15 * 60 * 1000};

    static HelperExchangeResult run(const std::string &socketPath, const HelperRequest &request,
                                    std::chrono::milliseconds timeout, const HelperExchangeOptions &options = {});
    // The request and its reply on a connected, non-blocking stream socket whose server was checked.
    static HelperExchangeResult over(int fd, const HelperRequest &request, std::chrono::milliseconds timeout,
                                     const std::function<void()> &authorizing = {});
    // Nothing when the socket's server runs as one of `trusted`; else why not.
    static std::optional<QString> untrustedServer(int fd, const std::vector<uint32_t> &trusted);
};

}  // namespace quillmoor::core
