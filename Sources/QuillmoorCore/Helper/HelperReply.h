// The frame the helper sends back: either the operation's result (absent when the helper could not
// encode one, the "no data" of the protocol) or a protocol error that says why nothing was done.
// JSON form: {"result": <value>} | {} | {"error": "<code>", "message": "<text>"}.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillmoor::core {

enum class HelperProtocolErrorCode : uint8_t {
    badRequest,          // not a JSON object of the request form
    unknownOperation,    // well formed, but no operation of that name
    notAuthorized,       // the caller may not do this (polkit said no, or no authority answered)
    authenticationRequired,  // polkit wants a password and no agent could ask for it
    frameTooLarge,       // the length prefix exceeds the request cap
    truncatedFrame,      // the peer closed the connection inside a frame
    timedOut,            // the frame did not arrive within the read time-out
    busy,                // too many connections at once
};

const char *helperProtocolErrorName(HelperProtocolErrorCode code);
std::optional<HelperProtocolErrorCode> helperProtocolErrorFromName(std::string_view name);

struct HelperProtocolError {
    HelperProtocolErrorCode code = HelperProtocolErrorCode::badRequest;
    QString message;

    bool operator==(const HelperProtocolError &) const = default;
};

struct HelperReply {
    std::optional<nlohmann::json> result;
    std::optional<HelperProtocolError> error;

    static HelperReply ofResult(std::optional<nlohmann::json> result) { return {std::move(result), std::nullopt}; }
    static HelperReply ofError(HelperProtocolErrorCode code, QString message) {
        return {std::nullopt, HelperProtocolError{code, std::move(message)}};
    }

    bool operator==(const HelperReply &) const = default;

    std::string encode() const;
    // Nothing for bytes that are not a reply.
    static std::optional<HelperReply> decode(std::string_view bytes);
};

// An interim frame, sent before the reply only to a client whose request asked for it
// (HelperRequest::announceAuthorization): the request waits for the user to authenticate, and its reply
// follows within `waitMs`. JSON form: {"pending": "authorization", "waitMs": <int>}.
struct HelperAuthorizationNotice {
    int64_t waitMs = 0;

    bool operator==(const HelperAuthorizationNotice &) const = default;

    std::string encode() const;
    // Nothing for bytes that are not a notice (a reply, for instance).
    static std::optional<HelperAuthorizationNotice> decode(std::string_view bytes);
};

// The ping's result: {"alive": true, "toolVersion": "<version>"}.
nlohmann::json helperPingResult();

}  // namespace quillmoor::core
