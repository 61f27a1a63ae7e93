// Whom the helper counts a peer as for its per-user limits: the user who created the outermost user namespace
// the peer runs in, else the user of the login slice it runs in, as its cgroup says, read only while the peer
// is known to be the process behind its pid; and on the real helper, the uids of one slice, or of one user's
// namespace, share that user's connections and prompts while another user keeps its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "FakeProcTree.h"
#include "Helper/HelperConstants.h"
#include "HelperTestSupport.h"
#include "LoginSlice.h"
#include "LoginUser.h"
#include "SubordinateIds.h"

namespace quillmoor::helper {
void PrintTo(const CountedUser &counted, std::ostream *out) {
    constexpr const char *kinds[] = {"user ", "unknown", "ended"};
    *out << kinds[static_cast<int>(counted.kind)];
    if (counted.kind == CountedUser::Kind::user) *out << counted.uid;
}
}  // namespace quillmoor::helper

namespace quillmoor::helpertest {
namespace {

using core::HelperConstants;
using core::HelperOperation;
using helper::CountedUser;
using helper::HelperPeer;
using helper::LoginUser;
using Outcome = HeldConnections::Outcome;

constexpr int32_t kPid = 4242;
const CountedUser kUnknown{CountedUser::Kind::unknown, 0};
const CountedUser kEnded{CountedUser::Kind::ended, 0};
constexpr uint64_t kStart = 777;

// A peer as the acceptor reads it, without a pidfd: its start time is what tells it apart.
HelperPeer peerOf(uint32_t uid) {
    HelperPeer peer;
    peer.pid = kPid;
    peer.uid = uid;
    peer.startTimeTicks = kStart;
    peer.identified = true;
    return peer;
}

// A fake /proc holding the peer's process, started at kStart, with `cgroup` as its cgroup file.
struct PeerProc {
    explicit PeerProc(const std::string &cgroup) {
        testing::FakeProcess process;
        process.pid = kPid;
        process.starttimeTicks = kStart;
        tree.addProcess(process);
        tree.writeFile(std::to_string(kPid) + "/cgroup", cgroup);
    }
    testing::FakeProcTree tree;
};

TEST(LoginUser, APeerCountsAsTheUserOfTheSliceItRunsIn) {
    constexpr uint32_t kSubuid = 165536;
    const std::string hybridTail = "8:pids:/\n4:memory:/\n0::/\n";
    struct Case {
        const char *name;
        std::string cgroup;
        uint32_t uid;
        uint32_t counted;
    };
    const Case cases[] = {
        {"unified", "0::/user.slice/user-1000.slice/session-2.scope\n", kSubuid, 1000},
        {"unified, deep in the user's delegated subtree",
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/podman-12.scope/container\n", kSubuid, 1000},
        {"unified, no newline", "0::/user.slice/user-1000.slice", kSubuid, 1000},
        {"name=systemd only", "3:cpu,cpuacct:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n",
         kSubuid, 1000},
        {"hybrid: unified shows no slice", "9:name=systemd:/user.slice/user-1000.slice/session-2.scope\n" + hybridTail,
         kSubuid, 1000},
        {"hybrid: both", "1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n0::/user.slice/user-1000.slice/session-2.scope\n",
         kSubuid, 1000},
        {"hybrid: unified first", "1:name=systemd:/user.slice/user-2000.slice/session-2.scope\n0::/user.slice/user-1000.slice/session-2.scope\n",
         kSubuid, 1000},
        {"a user's own peer", "0::/user.slice/user-1000.slice/session-2.scope\n", 1000, 1000},
        {"root's slice inside a delegated subtree",
         "0::/user.slice/user-1000.slice/user@1000.service/user.slice/user-0.slice/x.scope\n", kSubuid, 1000},
        {"a slice below another cgroup", "0::/system.slice/x.service/user.slice/user-1000.slice\n", kSubuid, kSubuid},
        {"root's slice, not root", "0::/user.slice/user-0.slice/session-1.scope\n", 1000, 1000},
        {"root's slice, name=systemd", "1:name=systemd:/user.slice/user-0.slice/session-1.scope\n0::/\n", 1000, 1000},
        {"root", "0::/user.slice/user-1000.slice/session-2.scope\n", 0, 0},
        {"root in root's slice", "0::/user.slice/user-0.slice/session-1.scope\n", 0, 0},
        {"system service", "0::/system.slice/cron.service\n", 33, 33},
        {"no slice", "0::/\n", kSubuid, kSubuid},
        {"empty", "", kSubuid, kSubuid},
        {"seen from another cgroup namespace", "0::/../user.slice/user-1000.slice/x.scope\n", kSubuid, kSubuid},
        {"unified listed twice", "0::/user.slice/user-1000.slice\n0::/user.slice/user-2000.slice\n", kSubuid, kSubuid},
        {"name=systemd listed twice",
         "1:name=systemd:/user.slice/user-1000.slice\n1:name=systemd:/user.slice/user-1000.slice\n", kSubuid, kSubuid},
        {"no ':' fields", "user.slice/user-1000.slice\n", kSubuid, kSubuid},
        {"a controller named like a path", "2:user.slice:/user.slice/user-1000.slice\n", kSubuid, kSubuid},
    };
    for (const Case &c : cases) {
        PeerProc proc(c.cgroup);
        EXPECT_EQ(LoginUser::countedUser(peerOf(c.uid), proc.tree.root()), CountedUser::user(c.counted)) << c.name;
    }
    // Only the first two components, spelt exactly as systemd spells them, name a slice.
    const char *const notSlices[] = {
        "user-+1000.slice", "user--1.slice", "user-01000.slice", "user-00.slice", "user-1000x.slice", "user-.slice",
        "user- 1000.slice", "user-1000.slicex", "user-1000", "user-4294967295.slice", "user-4294967296.slice",
        "user-99999999999.slice", "user-0x10.slice", "User-1000.slice",
    };
    for (const char *name : notSlices) {
        PeerProc proc(std::string("0::/user.slice/") + name + "/session-2.scope\n");
        EXPECT_EQ(LoginUser::countedUser(peerOf(kSubuid), proc.tree.root()), CountedUser::user(kSubuid)) << name;
    }
    for (const char *top : {"/user.slicex/user-1000.slice", "/users.slice/user-1000.slice", "user.slice/user-1000.slice",
                            "//user.slice/user-1000.slice"}) {
        PeerProc proc(std::string("0::") + top + "\n");
        EXPECT_EQ(LoginUser::countedUser(peerOf(kSubuid), proc.tree.root()), CountedUser::user(kSubuid)) << top;
    }
    EXPECT_EQ(LoginUser::sliceOwner("0::/user.slice/user-4294967294.slice\n"), std::optional<uint32_t>(4294967294u));
}

TEST(LoginUser, APeerThatEndedIsNobodyAndOneThatCannotBeReadIsCountedWithTheUnknown) {
    const std::string inSlice = "0::/user.slice/user-1000.slice/session-2.scope\n";
    {
        // The pid is another process's by the time it is read.
        PeerProc proc(inSlice);
        HelperPeer peer = peerOf(165536);
        peer.startTimeTicks = kStart - 1;
        EXPECT_EQ(LoginUser::countedUser(peer, proc.tree.root()), kEnded);
    }
    {
        // It has ended.
        PeerProc proc(inSlice);
        proc.tree.removeProcess(kPid);
        EXPECT_EQ(LoginUser::countedUser(peerOf(165536), proc.tree.root()), kEnded);
    }
    {
        // Its cgroup cannot be read while it lives (a path too long to show): not its own uid again.
        PeerProc proc(inSlice);
        proc.tree.remove(std::to_string(kPid) + "/cgroup");
        proc.tree.writeFile(std::to_string(kPid) + "/cgroup/x", "");
        EXPECT_EQ(LoginUser::countedUser(peerOf(165536), proc.tree.root()), kUnknown);
    }
    {
        // No cgroup file at all, for a live process: a kernel without cgroups, where the uid is all there is.
        PeerProc proc(inSlice);
        proc.tree.remove(std::to_string(kPid) + "/cgroup");
        EXPECT_EQ(LoginUser::countedUser(peerOf(165536), proc.tree.root()), CountedUser::user(165536));
    }
    // Not identified at connect: nobody, root too (it can be authorised for nothing either).
    PeerProc proc(inSlice);
    for (const uint32_t uid : {165536u, 0u}) {
        HelperPeer unread = peerOf(uid);
        unread.identified = false;
        EXPECT_EQ(LoginUser::countedUser(unread, proc.tree.root()), kEnded) << uid;
    }
    HelperPeer nobody;
    EXPECT_EQ(LoginUser::countedUser(nobody, proc.tree.root()), kEnded);
    EXPECT_EQ(LoginUser::countedUser(peerOf(0), proc.tree.root()), CountedUser::user(0));
}

TEST(LoginUser, APeerInAUserNamespaceCountsAsTheHostUserWhoCreatedTheOutermostOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "namespaces of other users need root to create";
    constexpr uid_t kOwner = 68700;
    constexpr uid_t kFirst = 300000;
    SubordinateIds range(kOwner, kFirst, 1000);
    if (range.unavailable()) GTEST_SKIP() << *range.unavailable();
    // One of the range's uids creates a namespace of its own inside it, as `unshare -r` does.
    SubordinateIds nested(range, 5);
    ASSERT_FALSE(nested.unavailable()) << *nested.unavailable();
    SubordinateIds rootsContainer(0, 310000, 1000);
    ASSERT_FALSE(rootsContainer.unavailable()) << *rootsContainer.unavailable();
    const auto nsOf = [](pid_t pid) { return "/proc/" + std::to_string(pid) + "/ns/user"; };

    const std::string noSlice = "0::/\n";
    const std::string someonesSlice = "0::/user.slice/user-1000.slice/session-2.scope\n";
    struct Case {
        const char *name;
        std::string userNamespace;  // what the peer's ns/user leads to
        std::string cgroup;
        uint32_t uid;
        CountedUser counted;
    };
    const Case cases[] = {
        {"a uid of the range, outside any slice", nsOf(range.holder()), noSlice, kFirst + 5, CountedUser::user(kOwner)},
        {"a uid of the range, in another user's slice", nsOf(range.holder()), someonesSlice, kFirst + 7,
         CountedUser::user(kOwner)},
        {"a namespace that a uid of the range made", nsOf(nested.holder()), noSlice, kFirst + 5,
         CountedUser::user(kOwner)},
        {"root's container, outside any slice", nsOf(rootsContainer.holder()), noSlice, 310005,
         CountedUser::user(310005)},
        {"root's container, in a user's slice", nsOf(rootsContainer.holder()), someonesSlice, 310005,
         CountedUser::user(1000)},
        {"the host's namespace", nsOf(::getpid()), noSlice, kFirst + 5, CountedUser::user(kFirst + 5)},
        {"not a namespace", "/dev/null", noSlice, kFirst + 5, kUnknown},
    };
    for (const Case &c : cases) {
        PeerProc proc(c.cgroup);
        proc.tree.symlink(std::to_string(kPid) + "/ns/user", c.userNamespace);
        EXPECT_EQ(LoginUser::countedUser(peerOf(c.uid), proc.tree.root()), c.counted) << c.name;
    }
}

TEST(LoginUser, APeerWithAPidfdIsReadOnlyWhileItLives) {
    constexpr uid_t kUser = 68900;
    LoginSlice slice(kUser);
    if (slice.unavailable()) GTEST_SKIP() << *slice.unavailable();
    std::unique_ptr<SleepingChild> child;
    slice.within([&] { child = std::make_unique<SleepingChild>(68901); });
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child->pid(), 0));
    if (pidfd < 0) GTEST_SKIP() << "no pidfd_open here";
    HelperPeer peer;
    peer.pid = child->pid();
    peer.uid = 68901;
    peer.startTimeTicks = child->startTime();
    peer.identified = true;
    peer.pidfd = std::shared_ptr<const int>(new int(pidfd), [](const int *fd) {
        ::close(*fd);
        delete fd;
    });
    EXPECT_EQ(LoginUser::countedUser(peer), CountedUser::user(kUser));
    // Ended, not yet reaped: its pid and its cgroup file are still there, but it is no peer any more.
    ASSERT_EQ(child->makeZombie(), 'Z');
    EXPECT_EQ(LoginUser::countedUser(peer), kEnded);
    child.reset();
}

// The real helper, with clients placed in a login user's slice as systemd places a user's processes.
class HelperLoginUsers : public ::testing::Test {
protected:
    static constexpr uid_t kLoginUser = 68000;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "peers of other uids need root to create";
        if (slice.unavailable()) GTEST_SKIP() << *slice.unavailable();
        if (!polkit.ready()) GTEST_SKIP() << "no private bus for a stand-in polkit";
        // Nobody answers a prompt: a request that needs one waits.
        polkit.answer(QString::fromLatin1(HelperConstants::inspectAction), FakePolkit::Answer::neverOnceAsked);
        helper = std::make_unique<HelperProcess>(std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + polkit.address()});
        asking = requestFor(HelperOperation::queryFiles, target.pid(), target.startTime());
        asking.announceAuthorization = true;
    }
    void TearDown() override {
        // Every process forked into the slice ends before the slice is removed.
        held.clear();
        helper.reset();
    }
    // Connections kept by a child of `uid` forked into the slice.
    HeldConnections &heldInSlice(uid_t uid, int count, const core::HelperRequest &request) {
        slice.within([&] { held.push_back(std::make_unique<HeldConnections>(uid, helper->socketPath(), count, request)); });
        return *held.back();
    }

    LoginSlice slice{kLoginUser};
    FakePolkit polkit;
    SleepingChild target;
    std::unique_ptr<HelperProcess> helper;
    core::HelperRequest asking;
    std::vector<std::unique_ptr<HeldConnections>> held;
};

TEST_F(HelperLoginUsers, TheUidsOfOneSliceShareThatUsersConnectionsAndPromptsAndNoOneElsesAreTaken) {
    const auto ping = requestFor(HelperOperation::ping, 0, 0);
    // Of the slice's user, one uid waits at a prompt: another uid of it is told it already has one waiting.
    ASSERT_EQ(heldInSlice(kLoginUser + 1, 1, asking).count(Outcome::waiting), 1);
    ASSERT_EQ(heldInSlice(kLoginUser + 2, 1, asking).count(Outcome::busy), 1);
    // Its crowded request, authorisation and the log still name each uid itself.
    EXPECT_TRUE(waitForLogLine(helper->socketPath(), [](const QString &line) {
        return line.contains(QStringLiteral("uid=%1 ").arg(kLoginUser + 2)) && line.endsWith(QStringLiteral("\u2192 crowded"));
    }));
    const auto calls = polkit.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const FakePolkit::Call &call) {
        return call.uid == static_cast<int32_t>(kLoginUser + 1) && (call.flags & 1u) != 0;
    }));
    // Two more uids fill the user's share of connections; the next uid of the slice is turned away.
    for (uid_t uid : {kLoginUser + 3, kLoginUser + 4}) ASSERT_EQ(heldInSlice(uid, 1, ping).count(Outcome::served), 1) << uid;
    std::optional<core::HelperReply> fifth;
    slice.within([&] { fifth = roundTripAsUid(kLoginUser + 5, helper->socketPath(), ping); });
    ASSERT_TRUE(fifth && fifth->error);
    EXPECT_EQ(fifth->error->code, core::HelperProtocolErrorCode::busy);
    EXPECT_EQ(fifth->error->message, QStringLiteral("too many connections from this user"));

    // Another user has its whole share, and its own prompt.
    HeldConnections other(kLoginUser + 100, helper->socketPath(), HelperConstants::maxConnectionsPerUser);
    EXPECT_EQ(other.count(Outcome::served), HelperConstants::maxConnectionsPerUser);
    HeldConnections otherAsking(kLoginUser + 101, helper->socketPath(), 1, asking);
    EXPECT_EQ(otherAsking.count(Outcome::waiting), 1);
    EXPECT_TRUE(eventually([&] { return polkit.waitingChecks() == 2; }));
    EXPECT_TRUE(helper->alive());
}

// The real helper, with clients that are uids of one user's namespace (a range of subordinate uids, as
// newuidmap maps them), outside any login slice, as a cron job or a machine without systemd runs them.
TEST(HelperUserNamespaceUsers, TheUidsOfOneUsersNamespaceShareThatUsersPromptsAndEveryOtherUserKeepsTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "peers of other uids need root to create";
    constexpr uid_t kOwner = 68750;
    constexpr uid_t kFirst = 320000;
    SubordinateIds range(kOwner, kFirst, 1000);
    if (range.unavailable()) GTEST_SKIP() << *range.unavailable();
    FakePolkit polkit;
    if (!polkit.ready()) GTEST_SKIP() << "no private bus for a stand-in polkit";
    // Nobody answers a prompt: a request that needs one waits.
    polkit.answer(QString::fromLatin1(HelperConstants::inspectAction), FakePolkit::Answer::neverOnceAsked);
    SleepingChild target;
    HelperProcess helper({"DBUS_SYSTEM_BUS_ADDRESS=" + polkit.address()});
    auto asking = requestFor(HelperOperation::queryFiles, target.pid(), target.startTime());
    asking.announceAuthorization = true;

    // As many uids of the namespace as prompts may wait in all, each asking for one: the user gets one.
    std::vector<std::unique_ptr<HeldConnections>> inside;
    int waiting = 0;
    for (uid_t inner = 1; inner <= static_cast<uid_t>(HelperConstants::maxPromptsWaiting); ++inner) {
        inside.push_back(std::make_unique<HeldConnections>(inner, helper.socketPath(), 1, asking, range.fd()));
        ASSERT_EQ(inside.back()->outcomes().size(), 1u) << inner;
        waiting += inside.back()->count(Outcome::waiting);
    }
    EXPECT_EQ(waiting, HelperConstants::maxPromptsPerUser);
    // Polkit still sees each uid as itself.
    const auto calls = polkit.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const FakePolkit::Call &call) { return call.uid == static_cast<int32_t>(kFirst + 1); }));

    // Every other user still gets their own prompt.
    std::vector<std::unique_ptr<HeldConnections>> others;
    int othersWaiting = 0;
    for (uid_t uid = kOwner + 1; uid <= kOwner + HelperConstants::maxPromptsWaiting - 1; ++uid) {
        others.push_back(std::make_unique<HeldConnections>(uid, helper.socketPath(), 1, asking));
        othersWaiting += others.back()->count(Outcome::waiting);
    }
    EXPECT_EQ(othersWaiting, HelperConstants::maxPromptsWaiting - 1);
    EXPECT_TRUE(helper.alive());
}

}  // namespace
}  // namespace quillmoor::helpertest
