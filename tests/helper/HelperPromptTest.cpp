// Requests that wait for a user to authenticate, when nobody ever answers: the real helper keeps at most
// one such prompt per user, gives a connection's slot back the moment its client leaves (and cancels its
// check with polkit), and serves root and every user with nothing waiting whatever the others keep asking.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ConnectionSlots.h"
#include "Helper/HelperConstants.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperConstants;
using core::HelperOperation;
using Outcome = HeldConnections::Outcome;

bool pingServedAs(uid_t uid, const std::string &socketPath) {
    const auto reply = roundTripAsUid(uid, socketPath, requestFor(HelperOperation::ping, 0, 0));
    return reply && !reply->error;
}

class HelperPrompts : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "peers of other uids need root to create";
        if (!polkit.ready()) GTEST_SKIP() << "no private bus for a stand-in polkit";
        // An authentication agent that never answers: every check that may ask the user waits.
        polkit.answer(QString::fromLatin1(HelperConstants::inspectAction), FakePolkit::Answer::neverOnceAsked);
        helper = std::make_unique<HelperProcess>(std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + polkit.address()});
        asking = requestFor(HelperOperation::queryFiles, target.pid(), target.startTime());
        asking.announceAuthorization = true;
    }
    const std::string &socketPath() const { return helper->socketPath(); }
    // The cancellation ids of the checks that were let ask the user.
    std::set<QString> promptIds() const {
        std::set<QString> ids;
        for (const auto &call : polkit.calls()) {
            if ((call.flags & 1u) != 0) ids.insert(call.cancellationId);
        }
        return ids;
    }

    FakePolkit polkit;
    SleepingChild target;
    std::unique_ptr<HelperProcess> helper;
    core::HelperRequest asking;
};

TEST_F(HelperPrompts, EachUserHasOnePromptWaitingAndNobodyElseIsShutOut) {
    constexpr int kAskers = 7;
    constexpr int kRounds = 4;
    const int share = HelperConstants::maxConnectionsPerUid;
    std::vector<std::unique_ptr<HeldConnections>> held;
    std::vector<int> waiting(kAskers, 0);
    for (int round = 0; round < kRounds; ++round) {
        // Each asking user takes its whole share of requests that wait for it again, whatever it lost since.
        for (int i = 0; i < kAskers; ++i) {
            held.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(63000 + i), socketPath(), share, asking));
            waiting[i] += held.back()->count(Outcome::waiting);
        }
        // More users than there are connections in all come one after another, each with nothing waiting.
        for (int i = 0; i < HelperConstants::maxConcurrentConnections / 4; ++i) {
            EXPECT_TRUE(pingServedAs(static_cast<uid_t>(63100 + i), socketPath())) << "round " << round << ": user " << i << " was shut out";
        }
        EXPECT_TRUE(roundTrip(socketPath(), requestFor(HelperOperation::ping, 0, 0))) << "round " << round;
    }
    // Each asking user was asked once, and its prompt still waits; the rest of its requests were told so.
    for (int i = 0; i < kAskers; ++i) EXPECT_EQ(waiting[i], HelperConstants::maxPromptsPerUid) << "asker " << i;
    EXPECT_EQ(polkit.waitingChecks(), kAskers * HelperConstants::maxPromptsPerUid);
    EXPECT_TRUE(helper->alive());
}

TEST_F(HelperPrompts, AClientThatLeavesDuringAPromptGivesItsSlotBackAtOnceAndItsCheckIsCancelled) {
    // A polkit that is stuck: the slots must come back without its answer.
    polkit.setHonourCancellation(false);
    const int shared = HelperConstants::maxConcurrentConnections - HelperConstants::rootOnlyConnections;
    std::vector<std::unique_ptr<HeldConnections>> askers;
    for (int i = 0; i < shared; ++i) {
        askers.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(64000 + i), socketPath(), 1, asking));
        ASSERT_EQ(askers.back()->count(Outcome::waiting), 1) << i;
    }
    // Every slot the users share waits for a prompt: a user with nothing waiting still gets one, the
    // oldest prompt giving way with its check cancelled.
    EXPECT_TRUE(pingServedAs(64100, socketPath()));
    EXPECT_TRUE(eventually([&] { return polkit.cancellations().size() == 1; }));
    ASSERT_FALSE(polkit.cancellations().empty());
    EXPECT_EQ(polkit.cancellations().front(), polkit.calls().at(1).cancellationId) << "not the oldest prompt";

    // Every asker leaves; as many users as there are slots come at once and are all served.
    askers.clear();
    std::vector<std::unique_ptr<HeldConnections>> newcomers;
    for (int i = 0; i < shared; ++i) {
        newcomers.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(64200 + i), socketPath(), 1));
        EXPECT_EQ(newcomers.back()->count(Outcome::served), 1) << "newcomer " << i << " was shut out";
    }
    // And every prompt was withdrawn from polkit.
    const std::set<QString> prompts = promptIds();
    EXPECT_EQ(prompts.size(), static_cast<std::size_t>(shared));
    EXPECT_TRUE(eventually([&] { return polkit.cancellations().size() == prompts.size(); }));
    const auto cancelled = polkit.cancellations();
    EXPECT_EQ(std::set<QString>(cancelled.begin(), cancelled.end()), prompts);
    EXPECT_TRUE(helper->alive());
}

TEST_F(HelperPrompts, ACancelledCheckEndsAndItsUserMayAskAgain) {
    auto first = std::make_unique<HeldConnections>(65000, socketPath(), 1, asking);
    ASSERT_EQ(first->count(Outcome::waiting), 1);
    first.reset();
    EXPECT_TRUE(eventually([&] { return polkit.waitingChecks() == 0; })) << "the check was not cancelled";
    // The prompt is over for the helper too: the same user may be asked again.
    HeldConnections again(65000, socketPath(), 1, asking);
    EXPECT_EQ(again.count(Outcome::waiting), 1);
}

// The slot table alone, over socket pairs: prompts are capped per uid and give way only to a user with
// none waiting, the oldest first.
TEST(ConnectionSlots, PromptsAreCappedPerUserAndGiveWayOnlyToAUserWithNoneWaiting) {
    using helper::ConnectionSlots;
    using helper::HelperConnection;
    using Phase = HelperConnection::Phase;
    std::vector<int> fds;
    ConnectionSlots table({6, 2, 2, 1});  // four slots for users other than root, two each, one prompt each
    const auto take = [&](uint32_t uid) -> std::shared_ptr<HelperConnection> {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        fds.insert(fds.end(), {pair[0], pair[1]});
        auto taken = table.take(uid, pair[0]);
        auto *connection = std::get_if<std::shared_ptr<HelperConnection>>(&taken);
        return connection == nullptr ? nullptr : *connection;
    };
    const auto prompt = [](const std::shared_ptr<HelperConnection> &connection) {
        return connection->enter(Phase::answering) && connection->beginPrompt();
    };
    const auto a1 = take(1), a2 = take(1), b1 = take(2), c1 = take(3);
    ASSERT_TRUE(a1 && a2 && b1 && c1);
    EXPECT_TRUE(prompt(a1));
    EXPECT_FALSE(prompt(a2)) << "a second prompt of one user";
    EXPECT_EQ(a2->phase(), Phase::answering);
    EXPECT_TRUE(prompt(c1));
    EXPECT_TRUE(prompt(b1));
    EXPECT_EQ(table.prompting(1), 1);
    // The user holding two gives up the one not waiting first.
    ASSERT_TRUE(take(4));
    EXPECT_EQ(a2->phase(), Phase::closed);
    // Then prompts, the oldest first, to users with none of their own waiting.
    ASSERT_TRUE(take(5));
    EXPECT_EQ(a1->phase(), Phase::closed);
    EXPECT_EQ(c1->phase(), Phase::prompting);
    // A user whose own prompt waits does not push out another's.
    EXPECT_FALSE(take(3));
    EXPECT_EQ(c1->phase(), Phase::prompting);
    EXPECT_EQ(b1->phase(), Phase::prompting);
    // A prompt that ended lets its user be asked again.
    b1->endPrompt();
    EXPECT_EQ(table.prompting(2), 0);
    EXPECT_TRUE(prompt(b1));
    for (const auto &closed : {a1, a2}) table.give(closed);
    for (int fd : fds) ::close(fd);
}

}  // namespace
}  // namespace quillmoor::helpertest
