// Whom the helper counts a peer as for its per-user limits: the user of the login slice the peer runs in, as
// its cgroup says, read only while the peer is known to be the process behind its pid; and on the real
// helper, the uids of one slice share that user's connections and prompts while another user keeps its own.
#include <gtest/gtest.h>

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

namespace quillmoor::helpertest {
namespace {

using core::HelperConstants;
using core::HelperOperation;
using helper::HelperPeer;
using helper::LoginUser;
using Outcome = HeldConnections::Outcome;

constexpr int32_t kPid = 4242;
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
        EXPECT_EQ(LoginUser::countedUser(peerOf(c.uid), proc.tree.root()), std::optional<uint32_t>(c.counted)) << c.name;
    }
    // Only the first two components, spelt exactly as systemd spells them, name a slice.
    const char *const notSlices[] = {
        "user-+1000.slice", "user--1.slice", "user-01000.slice", "user-00.slice", "user-1000x.slice", "user-.slice",
        "user- 1000.slice", "user-1000.slicex", "user-1000", "user-4294967295.slice", "user-4294967296.slice",
        "user-99999999999.slice", "user-0x10.slice", "User-1000.slice",
    };
    for (const char *name : notSlices) {
        PeerProc proc(std::string("0::/user.slice/") + name + "/session-2.scope\n");
        EXPECT_EQ(LoginUser::countedUser(peerOf(kSubuid), proc.tree.root()), std::optional<uint32_t>(kSubuid)) << name;
    }
    for (const char *top : {"/user.slicex/user-1000.slice", "/users.slice/user-1000.slice", "user.slice/user-1000.slice",
                            "//user.slice/user-1000.slice"}) {
        PeerProc proc(std::string("0::") + top + "\n");
        EXPECT_EQ(LoginUser::countedUser(peerOf(kSubuid), proc.tree.root()), std::optional<uint32_t>(kSubuid)) << top;
    }
    EXPECT_EQ(LoginUser::sliceOwner("0::/user.slice/user-4294967294.slice\n"), std::optional<uint32_t>(4294967294u));
}

TEST(LoginUser, APeerWhoseCgroupCannotBeKnownToBeItsOwnIsCountedWithTheUnknown) {
    const std::string inSlice = "0::/user.slice/user-1000.slice/session-2.scope\n";
    {
        // The pid is another process's by the time it is read.
        PeerProc proc(inSlice);
        HelperPeer peer = peerOf(165536);
        peer.startTimeTicks = kStart - 1;
        EXPECT_EQ(LoginUser::countedUser(peer, proc.tree.root()), std::nullopt);
    }
    {
        // It has ended.
        PeerProc proc(inSlice);
        proc.tree.removeProcess(kPid);
        EXPECT_EQ(LoginUser::countedUser(peerOf(165536), proc.tree.root()), std::nullopt);
    }
    {
        // Its cgroup cannot be read while it lives (a path too long to show): not its own uid again.
        PeerProc proc(inSlice);
        proc.tree.remove(std::to_string(kPid) + "/cgroup");
        proc.tree.writeFile(std::to_string(kPid) + "/cgroup/x", "");
        EXPECT_EQ(LoginUser::countedUser(peerOf(165536), proc.tree.root()), std::nullopt);
    }
    {
        // No cgroup file at all, for a live process: a kernel without cgroups, where the uid is all there is.
        PeerProc proc(inSlice);
        proc.tree.remove(std::to_string(kPid) + "/cgroup");
        EXPECT_EQ(LoginUser::countedUser(peerOf(165536), proc.tree.root()), std::optional<uint32_t>(165536));
    }
    PeerProc proc(inSlice);
    HelperPeer unread = peerOf(165536);
    unread.identified = false;
    EXPECT_EQ(LoginUser::countedUser(unread, proc.tree.root()), std::nullopt);
    HelperPeer nobody;
    EXPECT_EQ(LoginUser::countedUser(nobody, proc.tree.root()), std::nullopt);
    // Root is root, whatever can be read.
    HelperPeer root = peerOf(0);
    root.identified = false;
    EXPECT_EQ(LoginUser::countedUser(root, proc.tree.root()), std::optional<uint32_t>(0));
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
    EXPECT_EQ(LoginUser::countedUser(peer), std::optional<uint32_t>(kUser));
    // Ended, not yet reaped: its pid and its cgroup file are still there, but it is no peer any more.
    ASSERT_EQ(child->makeZombie(), 'Z');
    EXPECT_EQ(LoginUser::countedUser(peer), std::nullopt);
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

}  // namespace
}  // namespace quillmoor::helpertest
