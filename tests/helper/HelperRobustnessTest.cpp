// Whatever arrives on the socket, the helper answers or hangs up, and the next good request is
// still answered.
#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperFrameIO;
using core::HelperOperation;
using core::HelperProtocolErrorCode;

// A big-endian length prefix alone, whatever data follows it.
std::string prefix(uint32_t n) {
    // The most significant byte goes first: prefix(100) is the bytes 0, 0, 0, 100. The characters
    // are listed one by one because a C string would end at the first zero byte.
    return {static_cast<char>(n >> 24), static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 8) & 0xff),
            static_cast<char>(n & 0xff)};
}

bool sendRaw(int fd, const std::string &bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed call; without it SIGPIPE
    // would end the whole test program. A partly sent string counts as failed too.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The error frame the helper sends before it hangs up, or nothing.
std::optional<HelperProtocolErrorCode> closingError(int fd, std::chrono::milliseconds wait) {
    // Nothing comes back for three cases alike: no whole frame within the wait, a payload that
    // does not decode, or a reply without an error.
    const core::FrameRead frame = HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, wait);
    if (frame.status != core::FrameReadStatus::ok) return std::nullopt;
    const auto reply = core::HelperReply::decode(frame.payload);
    return reply && reply->error ? std::optional(reply->error->code) : std::nullopt;
}

// Waits up to five seconds for the connection to end. Call it after the last frame has been read:
// a byte still waiting to be read makes recv return 1 and counts as not hung up.
bool hungUp(int fd) {
    char byte = 0;
    pollfd p{fd, POLLIN, 0};
    // Closing with unread bytes from us makes the kernel report a reset instead of an end of file.
    return ::poll(&p, 1, 5000) == 1 && ::recv(fd, &byte, 1, 0) <= 0;
}

class HelperRobustness : public ::testing::Test {
protected:
    // A skip here keeps the test body from running. The helper member is already started by then,
    // and is ended with the fixture.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the helper answers root without polkit";
    }
    // Uses a connection of its own, so it shows that the fault on another connection harmed
    // neither the listener nor the process.
    void expectStillServing() {
        const auto reply = roundTrip(helper.socketPath(), requestFor(HelperOperation::ping, 0, 0));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->result, core::helperPingResult());
        EXPECT_TRUE(helper.alive());
    }
    // Each test gets a fixture of its own and with it a fresh helper, so the connections one test
    // uses up do not count against the next.
    HelperProcess helper;
};

TEST_F(HelperRobustness, FramingFaultsEndTheConnectionWithTheirReason) {
    struct Case {
        const char *name;
        std::string bytes;
        // Ends our sending side after the bytes, so that the helper sees the end of the data while
        // we can still read its answer.
        bool closeWrite;
        HelperProtocolErrorCode expected;
    };
    // The second case has no payload at all, so the size must be refused from the prefix alone.
    // The last two send the same bytes: with the sending side closed the frame is truncated, with
    // it open the helper can only wait until its time runs out.
    const Case cases[] = {
        {"oversized frame", prefix(core::HelperConstants::maxRequestBytes + 1) + std::string(1024, '{'), false,
         HelperProtocolErrorCode::frameTooLarge},
        {"largest length prefix", prefix(UINT32_MAX), false, HelperProtocolErrorCode::frameTooLarge},
        {"truncated prefix", std::string("\0\0", 2), true, HelperProtocolErrorCode::truncatedFrame},
        {"truncated payload", prefix(100) + std::string(10, ' '), true, HelperProtocolErrorCode::truncatedFrame},
        {"length larger than the data", prefix(100) + std::string(10, ' '), false, HelperProtocolErrorCode::timedOut},
    };
    for (const Case &c : cases) {
        const int fd = connectTo(helper.socketPath());
        ASSERT_GE(fd, 0) << c.name;
        ASSERT_TRUE(sendRaw(fd, c.bytes)) << c.name;
        if (c.closeWrite) ::shutdown(fd, SHUT_WR);
        // The last case is answered only when the helper's own read time-out has passed, so the
        // wait is that time-out plus five seconds of slack.
        EXPECT_EQ(closingError(fd, std::chrono::milliseconds(core::HelperConstants::readTimeoutMs + 5000)), c.expected) << c.name;
        EXPECT_TRUE(hungUp(fd)) << c.name;
        ::close(fd);
        expectStillServing();
    }
}

TEST_F(HelperRobustness, BadRequestsAreAnsweredAndTheConnectionGoesOn) {
    struct Case {
        const char *name;
        std::string payload;
        HelperProtocolErrorCode expected;
    };
    std::string binary;
    // 37 is odd, so the 512 bytes run twice through all 256 values: 0, 37, 74 and so on, with zero
    // bytes and invalid UTF-8 among them.
    for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>((i * 37) & 0xff));
    const Case cases[] = {
        {"empty", "", HelperProtocolErrorCode::badRequest},
        {"binary garbage", binary, HelperProtocolErrorCode::badRequest},
        {"not an object", "[1,2,3]", HelperProtocolErrorCode::badRequest},
        {"deep nesting", std::string(30000, '[') + std::string(30000, ']'), HelperProtocolErrorCode::badRequest},
        {"deep nesting in an object",
         "{\"operation\":\"ping\",\"x\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
         HelperProtocolErrorCode::badRequest},
        {"no operation", "{\"pid\":5}", HelperProtocolErrorCode::badRequest},
        {"pid of the wrong type", "{\"operation\":\"queryFiles\",\"pid\":\"5\",\"startTime\":1}",
         HelperProtocolErrorCode::badRequest},
        {"pid out of range", "{\"operation\":\"queryFiles\",\"pid\":4294967296,\"startTime\":1}",
         HelperProtocolErrorCode::badRequest},
        {"no start time", "{\"operation\":\"sendProcessSignal\",\"pid\":5,\"signal\":0}", HelperProtocolErrorCode::badRequest},
        {"unknown operation", "{\"operation\":\"reboot\"}", HelperProtocolErrorCode::unknownOperation},
    };
    // All cases share this one connection: a faulty payload in a whole frame must not end it,
    // unlike a fault in the framing itself.
    const int fd = connectTo(helper.socketPath());
    ASSERT_GE(fd, 0);
    for (const Case &c : cases) {
        // A payload over the limit would be refused as a frame and the connection closed, and the
        // case would no longer test the parser. The largest here is 60000 bytes.
        ASSERT_LE(c.payload.size(), core::HelperConstants::maxRequestBytes) << c.name;
        const auto reply = exchangeBytes(fd, c.payload);
        ASSERT_TRUE(reply) << c.name;
        ASSERT_TRUE(reply->error) << c.name;
        EXPECT_EQ(reply->error->code, c.expected) << c.name;
    }
    // The same connection, after ten refused requests, must still serve a good one.
    const auto ping = exchangeBytes(fd, requestFor(HelperOperation::ping, 0, 0).encode());
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->result, core::helperPingResult());
    ::close(fd);
    expectStillServing();
}

// A time-out counted anew from each byte could let such a client hold a connection for long; the
// limit has to cover the frame as a whole.
TEST_F(HelperRobustness, AClientSendingOneBytePerSecondIsCutOffByTheReadTimeOut) {
    const int fd = connectTo(helper.socketPath());
    ASSERT_GE(fd, 0);
    const std::string frame = HelperFrameIO::encode(requestFor(HelperOperation::ping, 0, 0).encode());
    std::optional<HelperProtocolErrorCode> error;
    std::size_t sent = 0;
    // One byte, then wait up to a second for the helper to speak; it must do so before the frame is done.
    for (; sent < frame.size(); ++sent) {
        if (!sendRaw(fd, frame.substr(sent, 1))) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) == 1) {
            error = closingError(fd, std::chrono::milliseconds(1000));
            break;
        }
    }
    // After the break, sent is the index of the last byte that went out, so sent + 1 bytes were
    // sent. Fewer than the whole frame means the helper spoke first.
    EXPECT_LT(sent + 1, frame.size());
    EXPECT_EQ(error, HelperProtocolErrorCode::timedOut);
    EXPECT_TRUE(hungUp(fd));
    ::close(fd);
    expectStillServing();
}

TEST_F(HelperRobustness, TwoHundredConnectionsAtOnceAreServedOrToldBusy) {
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectTo(helper.socketPath());
        ASSERT_GE(fd, 0) << i;
        fds.push_back(fd);
    }
    const std::string ping = HelperFrameIO::encode(requestFor(HelperOperation::ping, 0, 0).encode());
    // The result is not looked at: a connection already told busy may be closed, and its answer is
    // read below all the same.
    for (int fd : fds) sendRaw(fd, ping);
    int served = 0;
    int busy = 0;
    for (int fd : fds) {
        const core::FrameRead frame = HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, std::chrono::seconds(10));
        // Every connection must get a whole frame, served or busy; one that is dropped without a
        // word fails here.
        ASSERT_EQ(frame.status, core::FrameReadStatus::ok);
        const auto reply = core::HelperReply::decode(frame.payload);
        ASSERT_TRUE(reply);
        if (reply->error) {
            EXPECT_EQ(reply->error->code, HelperProtocolErrorCode::busy);
            ++busy;
        } else {
            EXPECT_EQ(reply->result, core::helperPingResult());
            ++served;
        }
    }
    EXPECT_EQ(served + busy, 200);
    // Busy must not be told too early: at least as many as the helper allows at once have to be
    // served.
    EXPECT_GE(served, core::HelperConstants::maxConcurrentConnections);
    for (int fd : fds) ::close(fd);
    // The served connections end as their clients hang up; a new one is answered once a slot is free.
    std::optional<core::HelperReply> reply;
    // Up to 100 tries, 20 ms apart. A busy reply is an answer as well, so only one without an
    // error ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        reply = roundTrip(helper.socketPath(), requestFor(HelperOperation::ping, 0, 0));
        if (reply && !reply->error) break;
        ::poll(nullptr, 0, 20);
    }
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->error);
    EXPECT_TRUE(helper.alive());
}

}  // namespace
}  // namespace quillmoor::helpertest
