/*
 * Moves length-prefixed frames over a stream socket without blocking past a deadline. Each
 * transfer loops over two steps: wait with poll for readiness, then move as many bytes as the
 * socket takes, since a stream may split a frame anywhere. read fetches the prefix, checks the
 * length against the caller's cap and then fetches the payload under the same deadline; write
 * builds the whole frame with encode and sends it piece by piece.
 */
#include "Helper/HelperFrameIO.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmoor::core {
namespace {

using Clock = std::chrono::steady_clock;

enum class Wait { ready, timedOut, failed };

// Waits until `fd` is ready for `events` or the deadline passes.
Wait waitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Worked out afresh on each pass, so a signal that interrupts poll does not restart the
        // full wait. Rounding up keeps a last fraction of a millisecond from becoming a zero
        // timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Wait::timedOut;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        // poll also returns for a hang-up or socket error, whatever events were asked for; the
        // recv or send that follows finds out which it is.
        if (n > 0) return Wait::ready;
        if (n == 0) return Wait::timedOut;
        if (errno != EINTR) return Wait::failed;
    }
}

enum class Fill { done, closed, timedOut, failed };

// Reads exactly `size` bytes into `out`; `got` says how many arrived when it stops early.
Fill readExactly(int fd, char *out, std::size_t size, Clock::time_point deadline, std::size_t &got) {
    // A size of 0 skips the loop and is done at once, without touching the socket.
    got = 0;
    while (got < size) {
        switch (waitReady(fd, POLLIN, deadline)) {
        case Wait::ready: break;
        case Wait::timedOut: return Fill::timedOut;
        case Wait::failed: return Fill::failed;
        }
        // Readiness is only a hint, so the call must not block: EAGAIN goes back to waitReady,
        // where the deadline is checked.
        const ssize_t n = ::recv(fd, out + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return Fill::closed;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return Fill::failed;
        }
    }
    return Fill::done;
}

}  // namespace

// The size must fit in 32 bits, which write checks before it calls this. A payload of 300 bytes,
// 0x12c, gets the prefix 00 00 01 2c.
std::string HelperFrameIO::encode(std::string_view payload) {
    const auto n = static_cast<uint32_t>(payload.size());
    std::string frame;
    frame.reserve(prefixBytes + payload.size());
    frame.push_back(static_cast<char>((n >> 24) & 0xff));
    frame.push_back(static_cast<char>((n >> 16) & 0xff));
    frame.push_back(static_cast<char>((n >> 8) & 0xff));
    frame.push_back(static_cast<char>(n & 0xff));
    frame.append(payload);
    return frame;
}

FrameRead HelperFrameIO::read(int fd, uint32_t maxPayloadBytes, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    FrameRead result;
    unsigned char prefix[prefixBytes] = {};
    std::size_t got = 0;
    switch (readExactly(fd, reinterpret_cast<char *>(prefix), prefixBytes, deadline, got)) {
    case Fill::done: break;
    // No byte at all means the peer ended between frames; one to three bytes mean it stopped
    // inside the prefix.
    case Fill::closed: result.status = got == 0 ? FrameReadStatus::closed : FrameReadStatus::truncated; return result;
    case Fill::timedOut: result.status = FrameReadStatus::timedOut; return result;
    case Fill::failed: result.status = FrameReadStatus::failed; return result;
    }
    // Widened to an unsigned type before shifting, because a byte of 0x80 or more shifted by 24
    // would not fit a signed int. The bytes 00 01 00 00 give 65536.
    result.announcedLength = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) | (uint32_t{prefix[2]} << 8) |
                             uint32_t{prefix[3]};
    // Checked before the resize, so the peer's number cannot make us allocate more than the cap; a
    // length equal to the cap passes. The payload stays unread in the stream, so the next read on
    // this socket would not start at a frame.
    if (result.announcedLength > maxPayloadBytes) {
        result.status = FrameReadStatus::tooLarge;
        return result;
    }
    result.payload.resize(result.announcedLength);
    switch (readExactly(fd, result.payload.data(), result.payload.size(), deadline, got)) {
    case Fill::done: result.status = FrameReadStatus::ok; break;
    case Fill::closed: result.status = FrameReadStatus::truncated; break;
    case Fill::timedOut: result.status = FrameReadStatus::timedOut; break;
    case Fill::failed: result.status = FrameReadStatus::failed; break;
    }
    // Drops a partly filled buffer, so a payload is present only with the status ok.
    if (result.status != FrameReadStatus::ok) result.payload.clear();
    return result;
}

int HelperFrameIO::write(int fd, std::string_view payload, std::chrono::milliseconds timeout) {
    if (payload.size() > UINT32_MAX) return EMSGSIZE;
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::string frame = encode(payload);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        switch (waitReady(fd, POLLOUT, deadline)) {
        case Wait::ready: break;
        case Wait::timedOut: return ETIMEDOUT;
        case Wait::failed: return errno;
        }
        // MSG_NOSIGNAL turns a closed peer into EPIPE; otherwise SIGPIPE would by default end the
        // process. A short send just advances `sent`, and the rest goes out on the next pass.
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno;
        }
    }
    return 0;
}

}  // namespace quillmoor::core
