// Requests that wait for a user to authenticate, when nobody answers or only the one person does: the real
// helper keeps at most one such prompt per user and a fixed number in all, never cancels one for anyone
// else, gives a connection's slot back the moment its client leaves (and cancels its check with polkit),
// and serves root and every request that needs no prompt whatever the others keep asking.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ConnectionSlots.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperService.h"
#include "HelperTestSupport.h"
#include "SlotTableClients.h"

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
    const int share = HelperConstants::maxConnectionsPerUser;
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
    for (int i = 0; i < kAskers; ++i) EXPECT_EQ(waiting[i], HelperConstants::maxPromptsPerUser) << "asker " << i;
    EXPECT_EQ(polkit.waitingChecks(), kAskers * HelperConstants::maxPromptsPerUser);
    EXPECT_TRUE(helper->alive());
}

TEST_F(HelperPrompts, AClientThatLeavesDuringAPromptGivesItsSlotBackAtOnceAndItsCheckIsCancelled) {
    // A polkit that is stuck: the slots must come back without its answer.
    polkit.setHonourCancellation(false);
    const int shared = HelperConstants::maxConcurrentConnections - HelperConstants::rootOnlyConnections;
    // As many users as the users' slots ask at once: as many as may wait are asked, the rest told so at once.
    std::vector<std::unique_ptr<HeldConnections>> askers;
    int waiting = 0;
    for (int i = 0; i < shared; ++i) {
        askers.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(64000 + i), socketPath(), 1, asking));
        waiting += askers.back()->count(Outcome::waiting);
        EXPECT_EQ(askers.back()->count(Outcome::waiting) + askers.back()->count(Outcome::busy), 1) << i;
    }
    EXPECT_EQ(waiting, HelperConstants::maxPromptsWaiting);
    EXPECT_EQ(polkit.waitingChecks(), HelperConstants::maxPromptsWaiting);
    // Every slot the users share is held: a user with nothing waiting still gets one, and no prompt gives way.
    EXPECT_TRUE(pingServedAs(64100, socketPath()));
    EXPECT_TRUE(polkit.cancellations().empty());

    // Every asker leaves; as many users as there are slots come at once and are all served.
    askers.clear();
    std::vector<std::unique_ptr<HeldConnections>> newcomers;
    for (int i = 0; i < shared; ++i) {
        newcomers.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(64200 + i), socketPath(), 1));
        EXPECT_EQ(newcomers.back()->count(Outcome::served), 1) << "newcomer " << i << " was shut out";
    }
    // And every prompt was withdrawn from polkit.
    const std::set<QString> prompts = promptIds();
    EXPECT_EQ(prompts.size(), static_cast<std::size_t>(HelperConstants::maxPromptsWaiting));
    EXPECT_TRUE(eventually([&] { return polkit.cancellations().size() == prompts.size(); }));
    const auto cancelled = polkit.cancellations();
    EXPECT_EQ(std::set<QString>(cancelled.begin(), cancelled.end()), prompts);
    EXPECT_TRUE(helper->alive());
}

TEST_F(HelperPrompts, APromptUnderWayLivesUntilItsPersonAnswersWhateverACrowdAsks) {
    constexpr uid_t kVictim = 66000;
    // Someone is typing a password.
    PendingRequest victim(kVictim, socketPath(), asking);
    ASSERT_TRUE(victim.waitsForAuthentication());
    // More users than the users' slots each keep a prompt, and come back as soon as their connection is
    // closed: those that find every prompt taken are told so, and come back again when the helper closes
    // their connection for a newcomer, or at its read time-out.
    std::vector<uid_t> crowdUids;
    for (int i = 0; i < HelperConstants::maxConcurrentConnections - HelperConstants::rootOnlyConnections; ++i) {
        crowdUids.push_back(static_cast<uid_t>(66100 + i));
    }
    Crowd crowd(crowdUids, socketPath(), asking);
    EXPECT_TRUE(eventually([&] { return polkit.waitingChecks() == HelperConstants::maxPromptsWaiting; }));
    // Many times round the crowd.
    EXPECT_TRUE(eventually([&] { return crowd.opened() >= 4 * crowdUids.size(); }));

    // Root is served. A user who needs no prompt is answered: served, or told busy while every slot left is
    // taken by a crowd member's request being checked. One more who needs a prompt is told at once to try
    // later: every prompt is taken (or, when a crowd member took its slot before its request was in, every
    // connection is).
    const auto rootPing = roundTrip(socketPath(), requestFor(HelperOperation::ping, 0, 0));
    EXPECT_TRUE(rootPing && !rootPing->error);
    const auto newcomer = roundTripAsUid(66201, socketPath(), requestFor(HelperOperation::ping, 0, 0));
    ASSERT_TRUE(newcomer);
    if (newcomer->error) {
        EXPECT_EQ(newcomer->error->code, core::HelperProtocolErrorCode::busy);
    }
    HeldConnections late(66200, socketPath(), 1, asking);
    EXPECT_EQ(late.count(Outcome::busy), 1);
    EXPECT_EQ(polkit.waitingChecks(), HelperConstants::maxPromptsWaiting);
    // However often the crowd came back, polkit was let ask a person only for the prompts that wait: none
    // past the cap.
    const auto calls = polkit.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const FakePolkit::Call &call) { return (call.flags & 1u) != 0; }),
              HelperConstants::maxPromptsWaiting);

    // The victim's check was never cancelled; its person answers, and the request is carried out.
    std::optional<QString> victimCheck;
    for (const auto &call : polkit.calls()) {
        if (call.uid == static_cast<int32_t>(kVictim) && (call.flags & 1u) != 0) victimCheck = call.cancellationId;
    }
    ASSERT_TRUE(victimCheck);
    const auto cancelled = polkit.cancellations();
    EXPECT_EQ(std::count(cancelled.begin(), cancelled.end(), *victimCheck), 0) << "the crowd cancelled the prompt";
    ASSERT_EQ(polkit.answerWaiting(static_cast<int32_t>(kVictim), true), 1);
    const auto reply = victim.reply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->error) << reply->error->message.toStdString();
    ASSERT_TRUE(reply->result);
    const auto files = core::HelperQueryCodec::decodeFiles(*reply->result);
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->state.isAvailable());
    EXPECT_TRUE(helper->alive());
}

TEST_F(HelperPrompts, AUserToldEveryPromptIsTakenIsStillServedWhatPolkitGrantsAtOnce) {
    std::vector<std::unique_ptr<HeldConnections>> askers;
    for (int i = 0; i < HelperConstants::maxPromptsWaiting; ++i) {
        askers.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(65100 + i), socketPath(), 1, asking));
        ASSERT_EQ(askers.back()->count(Outcome::waiting), 1) << i;
    }
    constexpr uid_t kUser = 65200;
    const auto refused = roundTripAsUid(kUser, socketPath(), asking);
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(refused->error->code, core::HelperProtocolErrorCode::busy);
    // polkit keeps this user's authorisation now (it authenticated elsewhere): each request is checked and
    // served, while every prompt still waits.
    polkit.answerUid(static_cast<int32_t>(kUser), QString::fromLatin1(HelperConstants::inspectAction), FakePolkit::Answer::yes);
    for (int i = 0; i < 3; ++i) {
        const auto reply = roundTripAsUid(kUser, socketPath(), requestFor(HelperOperation::queryFiles, target.pid(), target.startTime()));
        ASSERT_TRUE(reply) << i;
        ASSERT_FALSE(reply->error) << i << ": " << reply->error->message.toStdString();
        const auto files = core::HelperQueryCodec::decodeFiles(*reply->result);
        ASSERT_TRUE(files);
        EXPECT_TRUE(files->state.isAvailable());
    }
    EXPECT_TRUE(eventually([&] { return polkit.waitingChecks() == HelperConstants::maxPromptsWaiting; }));
}

TEST_F(HelperPrompts, ACancelledCheckEndsAndItsUserMayAskAgain) {
    auto first = std::make_unique<HeldConnections>(65000, socketPath(), 1, asking);
    ASSERT_EQ(first->count(Outcome::waiting), 1);
    first.reset();
    EXPECT_TRUE(eventually([&] { return polkit.waitingChecks() == 0; })) << "the check was not cancelled";
    // The prompt is over for the helper too: the same user may be asked again. The helper lets go of it once
    // polkit's answer to the cancelled check is back, a moment after polkit dropped the check: until then the
    // user's one prompt is still taken.
    EXPECT_TRUE(eventually([&] { return HeldConnections(65000, socketPath(), 1, asking).count(Outcome::waiting) == 1; }));
}

// The slot table alone, over socket pairs: prompts are capped per user and in all, and none gives way to
// anyone but its own client leaving.
TEST(ConnectionSlots, PromptsAreCappedPerUserAndInAllAndNeverGiveWay) {
    using helper::ConnectionSlots;
    using helper::HelperConnection;
    using Phase = HelperConnection::Phase;
    using PromptStart = HelperConnection::PromptStart;
    // Four slots for users other than root, two each; one prompt each, two in all.
    ConnectionSlots table({6, 2, 2, 1, 2});
    SlotTableClients clients(table);
    const auto prompt = [](const std::shared_ptr<HelperConnection> &connection) {
        return connection->enter(Phase::answering) ? connection->beginPrompt() : PromptStart::closed;
    };
    const auto a1 = clients.take(1), a2 = clients.take(1), b1 = clients.take(2), c1 = clients.take(3);
    ASSERT_TRUE(a1 && a2 && b1 && c1);
    EXPECT_EQ(prompt(a1), PromptStart::started);
    EXPECT_EQ(prompt(a2), PromptStart::userWaits) << "a second prompt of one user";
    EXPECT_EQ(a2->phase(), Phase::answering);
    EXPECT_EQ(prompt(b1), PromptStart::started);
    EXPECT_EQ(prompt(c1), PromptStart::allWaiting) << "a prompt past the cap in all";
    EXPECT_EQ(c1->phase(), Phase::answering);
    // A refusal leaves nothing behind against its user: each new prompt is weighed as it comes.
    EXPECT_EQ(table.prompting(3), 0);
    EXPECT_EQ(prompt(c1), PromptStart::allWaiting);
    EXPECT_EQ(table.prompting(1), 1);
    // The user holding two gives up the one not waiting for its user.
    const auto d1 = clients.take(4);
    ASSERT_TRUE(d1);
    EXPECT_EQ(a2->phase(), Phase::closed);
    // No one else's coming closes a prompt: a user with none of its own waiting is refused.
    EXPECT_FALSE(clients.take(5));
    EXPECT_EQ(a1->phase(), Phase::prompting);
    EXPECT_EQ(b1->phase(), Phase::prompting);
    // A prompt that ended lets another begin.
    b1->endPrompt();
    EXPECT_EQ(table.prompting(2), 0);
    EXPECT_EQ(prompt(c1), PromptStart::started);
    // A prompt whose client hung up gives its slot to anyone.
    clients.hangUp(a1);
    EXPECT_TRUE(clients.take(5));
    EXPECT_EQ(a1->phase(), Phase::closed);
    for (const auto &closed : {a1, a2}) table.give(closed);
}

// Grants at once to the uids whose authorisation it keeps; anyone else would have to authenticate, and
// nobody answers. Counts the checks of each uid.
class KeepingAuthorizer final : public helper::HelperAuthorizer {
public:
    helper::AuthorizationDecision check(const helper::HelperPeer &peer, const char *, bool allowInteraction,
                                        int) override {
        std::lock_guard guard(lock_);
        ++checks_[peer.uid];
        if (kept_.count(peer.uid) != 0) return helper::AuthorizationDecision::authorized;
        return allowInteraction ? helper::AuthorizationDecision::denied : helper::AuthorizationDecision::challenge;
    }
    std::chrono::milliseconds interactionTimeout() const override { return {}; }
    // Forgets what it kept and counted, for a test run again in the same process.
    void reset() {
        std::lock_guard guard(lock_);
        kept_.clear();
        checks_.clear();
    }
    void keep(uint32_t uid) {
        std::lock_guard guard(lock_);
        kept_.insert(uid);
    }
    int checks(uint32_t uid) const {
        std::lock_guard guard(lock_);
        const auto it = checks_.find(uid);
        return it == checks_.end() ? 0 : it->second;
    }

private:
    mutable std::mutex lock_;
    std::set<uint32_t> kept_;
    std::map<uint32_t, int> checks_;
};

// While every prompt is taken, a user refused one is still served what the authority grants without one.
TEST(HelperServicePrompts, AUserRefusedAPromptStillGetsWhatIsGrantedAtOnce) {
    using helper::HelperConnection;
    using Phase = HelperConnection::Phase;
    SleepingChild target;
    // The service outlives any worker it leaves behind, as in the helper: it is never destroyed.
    static auto *const authorizer = new KeepingAuthorizer;
    static auto *const service = new helper::HelperService(*authorizer, static_cast<int32_t>(::getpid()));
    authorizer->reset();
    helper::ConnectionSlots table({6, 2, 2, 1, 1});  // one prompt in all
    SlotTableClients clients(table);
    const auto waiting = clients.take(1);
    ASSERT_TRUE(waiting && waiting->enter(Phase::answering));
    ASSERT_EQ(waiting->beginPrompt(), HelperConnection::PromptStart::started);

    helper::HelperPeer peer;
    peer.pid = static_cast<int32_t>(::getpid());
    peer.uid = 2;
    peer.identified = true;
    const auto ask = [&] {
        const auto connection = clients.take(peer.uid);
        if (!connection || !connection->enter(Phase::answering)) std::abort();
        const auto reply = service->handle(peer, requestFor(HelperOperation::queryFiles, target.pid(), target.startTime()),
                                           connection.get());
        table.give(connection);
        return reply;
    };
    // It needs a prompt, and there is no room for one.
    const core::HelperReply refused = ask();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, core::HelperProtocolErrorCode::busy);
    EXPECT_EQ(refused.error->message, QStringLiteral("too many requests wait for authentication; try again later"));
    EXPECT_EQ(authorizer->checks(2), 1);
    // Its authorisation is kept now (it authenticated elsewhere): the authority is asked, and it is served,
    // every time, while the prompt still waits.
    authorizer->keep(2);
    for (int i = 0; i < 3; ++i) {
        const core::HelperReply served = ask();
        ASSERT_FALSE(served.error) << i << ": " << served.error->message.toStdString();
        const auto files = core::HelperQueryCodec::decodeFiles(*served.result);
        ASSERT_TRUE(files);
        EXPECT_TRUE(files->state.isAvailable());
    }
    EXPECT_EQ(authorizer->checks(2), 4);
    EXPECT_EQ(waiting->phase(), Phase::prompting);
}

}  // namespace
}  // namespace quillmoor::helpertest
