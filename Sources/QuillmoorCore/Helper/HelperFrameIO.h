// The helper's framing on a stream socket: a 4-byte big-endian length, then that many bytes of UTF-8
// JSON. One frame per request and one per reply, read and written against a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor::core {

enum class FrameReadStatus {
    ok,
    closed,     // the peer closed the connection before the first byte of a frame
    truncated,  // the peer closed the connection inside a frame
    tooLarge,   // the length prefix exceeds the cap; the payload is not read
    timedOut,   // the whole frame did not arrive in time
    failed,     // any other socket error
};

struct FrameRead {
    FrameReadStatus status = FrameReadStatus::failed;
    std::string payload;
    uint32_t announcedLength = 0;
};

class HelperFrameIO {
public:
    static constexpr std::size_t prefixBytes = 4;

    static std::string encode(std::string_view payload);
    // The whole frame, prefix included, must arrive within `timeout` from the call.
    static FrameRead read(int fd, uint32_t maxPayloadBytes, std::chrono::milliseconds timeout);
    // 0 once the frame is written in full; else why not: ETIMEDOUT when `timeout` passed first, EPIPE or
    // ECONNRESET when the peer closed, EMSGSIZE for a payload the prefix cannot state.
    static int write(int fd, std::string_view payload, std::chrono::milliseconds timeout);
};

}  // namespace quillmoor::core
