// One request to the helper: the operation and, for the per-process ones, the process identity.
// JSON form: {"operation": "<name>", "pid": <int32>, "startTime": <ms since 1970>, "startTimeTicks":
// <clock ticks since boot>, "signal": <int64>, "announceAuthorization": true}; pid and startTimeTicks are
// required for the five queries and the signal, signal only for the signal. The helper checks the
// process by the ticks, exactly, and ignores the milliseconds, which clients still send because helpers
// before this one required them. With "announceAuthorization" the client asks to be told, by an interim
// frame (HelperAuthorizationNotice), when its request waits for the user to authenticate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Helper/HelperOperation.h"
#include "Helper/HelperReply.h"

namespace quillmoor::core {

struct HelperRequest {
    HelperOperation operation = HelperOperation::ping;
    int32_t pid = 0;
    uint64_t startTimeUnixMs = 0;
    uint64_t startTimeTicks = 0;
    int64_t signal = 0;
    bool announceAuthorization = false;

    bool operator==(const HelperRequest &) const = default;

    std::string encode() const;
    // A request, or the protocol error that answers bytes that are none.
    static std::variant<HelperRequest, HelperProtocolError> decode(std::string_view bytes);
};

// Requests are flat; deeper nesting than this is refused before it is parsed.
inline constexpr int kHelperMaxJsonNesting = 8;
bool jsonNestingWithin(std::string_view text, int maxDepth);

}  // namespace quillmoor::core
