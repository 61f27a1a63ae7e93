// Without the peer's pidfd (as before Linux 6.5) the real helper must show that the process at a
// connection's pid holds it, by walking that process's descriptors: a client holding a great many, each
// costly to read, makes that slow. While one user's connections are held there (the test variant holds
// them until a FIFO has a writer), root and every other user are served all the same, the user's
// connections past its lane's room are told busy at once, and the held ones are answered once let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Helper/HelperConstants.h"
#include "HelperTestSupport.h"
#include "IdentityLanes.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;
using core::HelperProtocolErrorCode;

constexpr uid_t kHeldUid = 68630;
constexpr uid_t kOtherUid = 68631;

TEST(HelperSlowIdentification, WhileOneUsersConnectionsCannotBeShownRootAndOtherUsersAreServed) {
    if (::geteuid() != 0) GTEST_SKIP() << "clients of other uids need root";
    OpenTempDir dir;
    const std::string fifo = dir.path() + "/identification";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    HelperProcess helper({"QLM_HELPER_TEST_WITHOUT_PIDFD=socket",
                          "QLM_HELPER_TEST_HOLD_IDENTIFICATION=" + std::to_string(kHeldUid) + ":" + fifo},
                         testing::helperTestbuildBinary());
    const core::HelperRequest ping = requestFor(HelperOperation::ping, 0, 0);
    const int room = helper::IdentityLaneLimits::standard().waitingPerLane;
    constexpr int kPast = 2;
    std::vector<std::unique_ptr<PendingRequest>> held;
    for (int i = 0; i < room + kPast; ++i) held.push_back(std::make_unique<PendingRequest>(kHeldUid, helper.socketPath(), ping));
    const auto answered = [&] {
        return std::count_if(held.begin(), held.end(), [](const auto &request) { return request->answered(); });
    };
    // The lane holds its room's worth, the first of them at work; the rest are turned away at once.
    ASSERT_TRUE(eventually([&] { return answered() == kPast; }));

    const auto rootReply = roundTrip(helper.socketPath(), ping);
    ASSERT_TRUE(rootReply.has_value());
    EXPECT_FALSE(rootReply->error) << rootReply->error->message.toStdString();
    const auto otherReply = roundTripAsUid(kOtherUid, helper.socketPath(), ping);
    ASSERT_TRUE(otherReply.has_value());
    EXPECT_FALSE(otherReply->error) << otherReply->error->message.toStdString();
    EXPECT_EQ(answered(), kPast);

    std::vector<std::unique_ptr<PendingRequest>> waiting;
    for (auto &request : held) {
        if (!request->answered()) {
            waiting.push_back(std::move(request));
            continue;
        }
        const auto reply = request->reply();
        ASSERT_TRUE(reply && reply->error);
        EXPECT_EQ(reply->error->code, HelperProtocolErrorCode::busy);
    }
    ASSERT_EQ(waiting.size(), static_cast<std::size_t>(room));

    // Let go, each held connection is shown and answered: served within the user's share, busy past it.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    int served = 0;
    for (auto &request : waiting) {
        const auto reply = request->reply();
        ASSERT_TRUE(reply.has_value());
        if (!reply->error) {
            ++served;
            continue;
        }
        EXPECT_EQ(reply->error->code, HelperProtocolErrorCode::busy) << reply->error->message.toStdString();
    }
    ::close(writer);
    EXPECT_GE(served, 1);
    EXPECT_LE(served, core::HelperConstants::maxConnectionsPerUser);
}

}  // namespace
}  // namespace quillmoor::helpertest
