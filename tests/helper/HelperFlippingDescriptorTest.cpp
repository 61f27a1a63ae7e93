// A process that keeps handing one descriptor number back and forth between a socket and a file of a FUSE
// file system that answers everybody but the helper: its root's mount with allow_other, or one its user
// mounted in a namespace of their own under overlayfs. The helper's looks at that number must ask the
// file system nothing, whichever the number holds when it is followed, and leave everybody else's
// sockets described as before.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "ForkedChild.h"
#include "FuseRootedProcess.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;
using quillmoor::testing::FuseRootedProcess;

constexpr uid_t kOtherUser = 65534;
constexpr int kRounds = 100;

// Rooted in the FUSE mount: descriptor 50 is now its socket, now its file "/prog-0" there.
constexpr const char *kFlipper =
    "use Socket; use POSIX (); socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die; open(my $f, '<', '/prog-0') or die; "
    "my ($sn, $fn) = (fileno($s), fileno($f)); for (;;) { POSIX::dup2($sn, 50); POSIX::dup2($fn, 50); }";

struct Case {
    const char *name;
    FuseRootedProcess::Mount mount;
    uid_t uid;
};

class HelperFlippingDescriptors : public ::testing::TestWithParam<Case> {};

TEST_P(HelperFlippingDescriptors, NoLookAtAFlippingDescriptorAsksItsFileSystemOrSpoilsOtherSockets) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system and changing users needs root";
    const Case &c = GetParam();
    // Started first, so it ends last.
    HelperProcess helper;
    // Another process's TCP listener, which its network answer must show.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_TRUE(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(listener, 1) == 0 &&
                ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    const uint16_t port = ntohs(address.sin_port);
    quillmoor::testing::ForkedChild bystander(quillmoor::testing::pauseForever);
    ::close(listener);
    FuseRootedProcess flipper(c.mount, c.uid, kFlipper);
    if (!flipper.error().empty()) GTEST_SKIP() << "no FUSE-rooted process here: " << flipper.error();
    flipper.server().stopAnsweringProcess(helper.pid());

    // The inspector's refreshes of it: every one is answered.
    for (int round = 0; round < kRounds; ++round) {
        for (const HelperOperation operation : {HelperOperation::queryNetwork, HelperOperation::queryFiles}) {
            const auto reply =
                roundTrip(helper.socketPath(), requestFor(operation, flipper.pid(), startTimeOf(flipper.pid())));
            ASSERT_TRUE(reply) << round << ": " << core::helperOperationName(operation);
            EXPECT_FALSE(reply->error) << round << ": " << core::helperOperationName(operation);
        }
    }
    EXPECT_EQ(flipper.server().heldOpens(), 0) << "the helper followed the descriptor into its file system";

    const auto reply = roundTrip(helper.socketPath(),
                                 requestFor(HelperOperation::queryNetwork, bystander.pid(), startTimeOf(bystander.pid())));
    ASSERT_TRUE(reply && reply->result);
    const auto network = core::HelperQueryCodec::decodeNetwork(*reply->result);
    ASSERT_TRUE(network && network->data);
    EXPECT_TRUE(std::any_of(network->data->begin(), network->data->end(), [port](const auto &row) {
        return row.proto == "tcp/4" && row.localPort == port && row.state == "listen";
    })) << "the bystander's listener is missing";
    EXPECT_EQ(flipper.server().heldOpens(), 0);
    EXPECT_TRUE(helper.alive());
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, HelperFlippingDescriptors,
    ::testing::Values(Case{"RootsAllowOtherMount", FuseRootedProcess::Mount::hostAllowOther, 0},
                      Case{"ANamespaceUsersOwnMountUnderOverlay", FuseRootedProcess::Mount::ownNamespaceOverlay,
                           kOtherUser},
                      Case{"RootsOwnMountUnderOverlayInANamespace", FuseRootedProcess::Mount::ownNamespaceOverlay, 0}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quillmoor::helpertest
