// The helper's wire: frames read from a stream socket, then requests (the helper's side) and replies with
// their query envelopes (the application's side); what is encoded decodes to itself.
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperQueryCodec.h"
#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"

namespace {

using namespace quillmoor::core;

// All the bytes and the end of the stream are in the socket before the first read, so no read ever has to
// wait: a day is a deadline no input reaches on any machine, however loaded, and a read that still runs
// into it is a read that waits for bytes that can never come (the fuzzer reports it as a hang first).
constexpr std::chrono::hours kNoWaitDeadline{24};

// Every frame the bytes hold, read as the listener reads them; at most a socket buffer's worth is sent.
void readFrames(std::string_view input, uint32_t maxPayload) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    const size_t sent = std::min<size_t>(input.size(), 64 * 1024);
    if (::send(fds[0], input.data(), sent, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
        ::shutdown(fds[0], SHUT_WR);
        for (int frames = 0; frames < 64; ++frames) {
            const FrameRead frame = HelperFrameIO::read(fds[1], maxPayload, kNoWaitDeadline);
            QLM_FUZZ_CHECK(frame.status != FrameReadStatus::timedOut);
            if (frame.status != FrameReadStatus::ok) break;
            QLM_FUZZ_CHECK(frame.payload.size() == frame.announcedLength && frame.payload.size() <= maxPayload);
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

void decodeEnvelopes(const nlohmann::json &result) {
    (void)HelperQueryCodec::decodeFiles(result);
    (void)HelperQueryCodec::decodeNetwork(result);
    (void)HelperQueryCodec::decodeThreads(result);
    (void)HelperQueryCodec::decodeSecurity(result);
    (void)HelperQueryCodec::decodeArguments(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input = quillmoor::fuzz::text(data, size);
    readFrames(input, 4096);

    // A frame carries any payload unchanged.
    const std::string frame = HelperFrameIO::encode(input);
    QLM_FUZZ_CHECK(frame.size() == input.size() + HelperFrameIO::prefixBytes);
    QLM_FUZZ_CHECK(std::string_view(frame).substr(HelperFrameIO::prefixBytes) == input);

    const auto request = HelperRequest::decode(input);
    if (const auto *decoded = std::get_if<HelperRequest>(&request)) {
        const auto again = HelperRequest::decode(decoded->encode());
        QLM_FUZZ_CHECK(std::holds_alternative<HelperRequest>(again) && std::get<HelperRequest>(again) == *decoded);
    }

    if (const auto reply = HelperReply::decode(input)) {
        if (reply->result) decodeEnvelopes(*reply->result);
        const auto again = HelperReply::decode(reply->encode());
        QLM_FUZZ_CHECK(again && *again == *reply);
    }
    return 0;
}
