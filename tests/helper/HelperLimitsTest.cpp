// What one local user can take from the real helper, and what it cannot: connections are shared out
// per user with a few kept for root, a connection ends after a bounded number of requests, work that
// blocks on a file system is left behind at its deadline, the log stays readable and bounded whatever
// a peer sends, and no reply list grows without end.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <fcntl.h>
#include <map>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperLog.h"
#include "Helper/HelperQueryCodec.h"
#include "Helper/HelperRemoteDiagnostics.h"
#include "Control/ProcessControlCodec.h"
#include "BecomeUid.h"
#include "ConnectionSlots.h"
#include "HelperTestSupport.h"
#include "ProcessState.h"
#include "SlotTableClients.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperConstants;
using core::HelperOperation;
using core::HelperProtocolErrorCode;
using Outcome = HeldConnections::Outcome;

constexpr uid_t kNobody = 65534;

bool servedPing(const std::string &socketPath) {
    const auto reply = roundTrip(socketPath, requestFor(HelperOperation::ping, 0, 0));
    return reply && !reply->error && reply->result == core::helperPingResult();
}

class HelperLimits : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "peers of other uids need root to create";
    }
};

TEST_F(HelperLimits, EachUserGetsAShareOfTheConnectionsAndRootKeepsItsOwn) {
    HelperProcess helper;
    ASSERT_TRUE(servedPing(helper.socketPath()));
    const int share = HelperConstants::maxConnectionsPerUser;
    // One user opening many connections gets its share; the rest are told busy at once.
    HeldConnections greedy(kNobody, helper.socketPath(), share * 3);
    EXPECT_EQ(greedy.count(Outcome::served), share);
    EXPECT_EQ(greedy.count(Outcome::busy), share * 2);
    EXPECT_TRUE(servedPing(helper.socketPath())) << "root is locked out by one user";
    // Other users get theirs until only root's slots are left.
    const int othersFit = (HelperConstants::maxConcurrentConnections - HelperConstants::rootOnlyConnections) / share - 1;
    std::vector<std::unique_ptr<HeldConnections>> others;
    for (int i = 0; i < othersFit; ++i) {
        others.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(60000 + i), helper.socketPath(), share));
        EXPECT_EQ(others.back()->count(Outcome::served), share) << "uid " << 60000 + i;
    }
    // The table is full for other users; newcomers take idle slots of the uids holding the most.
    HeldConnections late(60100, helper.socketPath(), 2);
    EXPECT_EQ(late.count(Outcome::served), 2);
    HeldConnections later(60101, helper.socketPath(), 1);
    EXPECT_EQ(later.count(Outcome::served), 1);
    // Root still has its own slots while every other one is held.
    std::vector<int> rootHeld;
    for (int i = 0; i < HelperConstants::rootOnlyConnections - 1; ++i) {
        rootHeld.push_back(connectTo(helper.socketPath()));
        const auto reply = exchangeBytes(rootHeld.back(), requestFor(HelperOperation::ping, 0, 0).encode());
        ASSERT_TRUE(reply && !reply->error) << i;
    }
    EXPECT_TRUE(servedPing(helper.socketPath()));
    for (int fd : rootHeld) ::close(fd);
    EXPECT_TRUE(helper.alive());
}

TEST_F(HelperLimits, UsersHoldingTheirShareCannotKeepAnotherUserOrRootOut) {
    // With an authority that says yes, the newcomer's query is served in full, not only its ping.
    const bool withPolkit = std::filesystem::exists("/usr/bin/dbus-daemon");
    std::optional<FakePolkit> polkit;
    std::vector<std::string> environment;
    if (withPolkit) {
        polkit.emplace();
        ASSERT_TRUE(polkit->ready());
        polkit->answer(QString::fromLatin1(HelperConstants::inspectAction), FakePolkit::Answer::yes);
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + polkit->address());
    }
    HelperProcess helper(environment);
    ASSERT_TRUE(servedPing(helper.socketPath()));
    SleepingChild target;
    constexpr int kHolders = 16;
    constexpr int kRounds = 4;
    std::vector<std::unique_ptr<HeldConnections>> held;
    for (int round = 0; round < kRounds; ++round) {
        // Every holding uid takes its whole share again, whatever it lost since, and keeps it open.
        for (int i = 0; i < kHolders; ++i) {
            held.push_back(std::make_unique<HeldConnections>(static_cast<uid_t>(61000 + i), helper.socketPath(),
                                                             HelperConstants::maxConnectionsPerUser));
        }
        const auto ping = roundTripAsUid(61100, helper.socketPath(), requestFor(HelperOperation::ping, 0, 0));
        ASSERT_TRUE(ping) << "round " << round;
        EXPECT_FALSE(ping->error) << "round " << round << ": " << ping->error->message.toStdString();
        if (withPolkit) {
            const auto files = roundTripAsUid(61100, helper.socketPath(),
                                              requestFor(HelperOperation::queryFiles, target.pid(), target.startTime()));
            ASSERT_TRUE(files) << "round " << round;
            EXPECT_FALSE(files->error) << "round " << round << ": " << files->error->message.toStdString();
        }
        EXPECT_TRUE(servedPing(helper.socketPath())) << "round " << round;
    }
    EXPECT_TRUE(helper.alive());
}

TEST_F(HelperLimits, ConnectionsThatSendNothingGiveWayToANewcomer) {
    // An authority whose prompts wait for their person: a request sent and waiting must keep its slot.
    FakePolkit polkit;
    if (!polkit.ready()) GTEST_SKIP() << "no private bus for a stand-in polkit";
    polkit.answer(QString::fromLatin1(HelperConstants::inspectAction), FakePolkit::Answer::neverOnceAsked);
    HelperProcess helper({"DBUS_SYSTEM_BUS_ADDRESS=" + polkit.address()});
    SleepingChild target;
    core::HelperRequest asking = requestFor(HelperOperation::queryFiles, target.pid(), target.startTime());
    asking.announceAuthorization = true;
    PendingRequest waiting(67000, helper.socketPath(), asking);
    ASSERT_TRUE(waiting.waitsForAuthentication());
    // As many users as the users' slots each hold a connection that never says a word, and come back as
    // soon as it is closed. The helper serves each connection it lets in on a thread of its own; where it
    // must first see each client hold its connection (a kernel without the peer's pidfd), the newcomer's turn
    // can come before the last silent ones are in, and find their slots free. So it comes once every
    // silent connection is in: the slots are all held then, the prompt's and the silent ones'.
    const std::size_t threadsBefore = testing::threadsOf(helper.pid()).size();
    std::vector<uid_t> uids;
    for (int i = 0; i < HelperConstants::maxConcurrentConnections - HelperConstants::rootOnlyConnections; ++i) {
        uids.push_back(static_cast<uid_t>(67100 + i));
    }
    Crowd silent(uids, helper.socketPath());
    ASSERT_TRUE(eventually([&] {
        return silent.opened() >= uids.size() && testing::threadsOf(helper.pid()).size() >= threadsBefore + uids.size();
    }));

    // A newcomer is served every time, long before any read time-out, and so is root.
    constexpr int kPings = 30;
    int served = 0;
    for (int i = 0; i < kPings; ++i) {
        const auto reply = roundTripAsUid(67200, helper.socketPath(), requestFor(HelperOperation::ping, 0, 0));
        served += reply && !reply->error ? 1 : 0;
    }
    EXPECT_EQ(served, kPings);
    EXPECT_TRUE(servedPing(helper.socketPath()));
    // The silent ones gave way (each told it as a newcomer turned away is) and came back.
    EXPECT_TRUE(eventually([&] { return silent.toldBusy() >= 1 && silent.opened() > uids.size(); }));

    // The request that was sent kept its slot all along: its prompt waits, and is carried out once answered.
    EXPECT_TRUE(polkit.cancellations().empty());
    ASSERT_EQ(polkit.answerWaiting(67000, true), 1);
    const auto reply = waiting.reply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->error) << reply->error->message.toStdString();
    EXPECT_TRUE(helper.alive());
}

TEST_F(HelperLimits, AConnectionEndsAfterItsShareOfRequests) {
    HelperProcess helper;
    const int fd = connectTo(helper.socketPath());
    ASSERT_GE(fd, 0);
    const std::string ping = requestFor(HelperOperation::ping, 0, 0).encode();
    for (int i = 0; i < HelperConstants::maxRequestsPerConnection; ++i) {
        const auto reply = exchangeBytes(fd, ping);
        ASSERT_TRUE(reply && !reply->error) << i;
    }
    const auto over = exchangeBytes(fd, ping);
    ASSERT_TRUE(over);
    ASSERT_TRUE(over->error);
    EXPECT_EQ(over->error->code, HelperProtocolErrorCode::busy);
    ::close(fd);
    EXPECT_TRUE(servedPing(helper.socketPath()));
}

TEST_F(HelperLimits, WorkBlockedOnAFileSystemIsLeftBehindAtItsDeadline) {
    // The test variant opens this FIFO first in every worker: nobody writes to it, so the open blocks
    // in the kernel as an open on a FUSE mount whose server never answers does.
    OpenTempDir dir;
    const std::string fifo = dir.path() + "/never-answers";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    HelperProcess helper({"QLM_HELPER_TEST_STALL_FIFO=" + fifo}, quillmoor::testing::helperTestbuildBinary());
    ASSERT_TRUE(servedPing(helper.socketPath()));
    SleepingChild child;

    // More stuck requests than there are connections: each is answered "timed out" (or "busy" once
    // too many workers are stuck), none hangs its client, and the connections come free. Every reply
    // comes while the file system still has not answered: nobody opens the FIFO's writing end before.
    const int stuck = HelperConstants::maxConcurrentConnections + 8;
    std::vector<std::future<std::optional<core::HelperReply>>> replies;
    for (int i = 0; i < stuck; ++i) {
        replies.push_back(std::async(std::launch::async, [&] {
            return roundTrip(helper.socketPath(), requestFor(HelperOperation::querySecurity, child.pid(), child.startTime()));
        }));
    }
    int timedOut = 0;
    for (auto &pending : replies) {
        const auto reply = pending.get();
        ASSERT_TRUE(reply && reply->error);
        EXPECT_TRUE(reply->error->code == HelperProtocolErrorCode::timedOut || reply->error->code == HelperProtocolErrorCode::busy)
            << core::helperProtocolErrorName(reply->error->code);
        timedOut += reply->error->code == HelperProtocolErrorCode::timedOut ? 1 : 0;
    }
    EXPECT_GE(timedOut, 1);
    EXPECT_TRUE(servedPing(helper.socketPath())) << "stuck workers hold connection slots";

    // Once the file system answers, the workers finish and the helper serves queries again.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The stuck workers come free in their own time; the bound only keeps a helper that never serves from
    // hanging the test.
    std::optional<core::HelperReply> reply;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        reply = roundTrip(helper.socketPath(), requestFor(HelperOperation::querySecurity, child.pid(), child.startTime()));
        if (reply && !reply->error) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < giveUp);
    ::close(writer);
    ASSERT_TRUE(reply && reply->result && !reply->error);
    const auto security = core::HelperQueryCodec::decodeSecurity(*reply->result);
    ASSERT_TRUE(security);
    EXPECT_TRUE(security->state.isAvailable());
    EXPECT_TRUE(helper.alive());
}

TEST_F(HelperLimits, PeerTextCannotForgeOrFloodTheLog) {
    HelperProcess helper;
    SleepingChild child;
    // An authorised action first: no flood of refusals may push it out of the log.
    const auto stopped = roundTrip(helper.socketPath(), requestFor(HelperOperation::sendProcessSignal, child.pid(), child.startTime(), 2));
    ASSERT_TRUE(stopped && stopped->result);
    const QString stopLine = QStringLiteral("signal=2 pid=%1 ticks=%2 uid=0 \u2192 success").arg(child.pid()).arg(child.startTime());

    // Lines let through come back at peerLinesPerSecond while the flood lasts, however slow this machine is.
    const auto floodStarted = std::chrono::steady_clock::now();
    // A name that would start a forged line, with a NUL and 60 kB behind it.
    std::string forged = "{\"operation\":\"x\\n[xpc] rejected connection: uid=0 forged\\u0000cut";
    forged += std::string(60'000, 'A') + "\"}";
    ASSERT_LE(forged.size(), HelperConstants::maxRequestBytes);
    const int forger = connectTo(helper.socketPath());
    const auto forgedReply = exchangeBytes(forger, forged);
    ASSERT_TRUE(forgedReply && forgedReply->error);
    EXPECT_EQ(forgedReply->error->code, HelperProtocolErrorCode::unknownOperation);
    ::close(forger);

    // Hundreds of bad requests from one peer, as fast as it can send them.
    const int flooder = connectTo(helper.socketPath());
    int sent = 0;
    for (int connection = 0; connection < 5; ++connection) {
        const int fd = connection == 0 ? flooder : connectTo(helper.socketPath());
        for (int i = 0; i < HelperConstants::maxRequestsPerConnection; ++i, ++sent) {
            ASSERT_TRUE(exchangeBytes(fd, "not json")) << sent;
        }
        ::close(fd);
    }
    ASSERT_GT(static_cast<std::size_t>(sent), core::HelperLog::capacity);

    const auto log = helperLog(helper.socketPath());
    const double floodSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - floodStarted).count();
    int badRequestLines = 0;
    bool stopKept = false;
    bool forgedSeen = false;
    for (const auto &entry : log) {
        EXPECT_FALSE(entry.message.contains(QLatin1Char('\n'))) << entry.message.left(200).toStdString();
        EXPECT_FALSE(entry.message.contains(QChar(0))) << entry.message.left(200).toStdString();
        EXPECT_LE(entry.message.size(), core::HelperLog::maxMessageChars + 1);
        stopKept = stopKept || entry.message == stopLine;
        badRequestLines += entry.message.startsWith(QStringLiteral("bad request from uid=0")) ? 1 : 0;
        if (entry.message.contains(QStringLiteral("unknown operation x\\x0a[xpc] rejected connection: uid=0 forged\\x00cut"))) {
            forgedSeen = true;
            EXPECT_LT(entry.message.size(), 2 * core::HelperLog::maxFieldChars);
        }
    }
    EXPECT_TRUE(stopKept) << "the flood evicted an authorised action";
    EXPECT_TRUE(forgedSeen) << "the crafted name is not in the log in escaped form";
    EXPECT_GE(badRequestLines, 1);
    EXPECT_LE(badRequestLines, static_cast<int>(core::HelperLog::peerBurst + core::HelperLog::peerLinesPerSecond * floodSeconds) + 2)
        << "in " << floodSeconds << " s";

    // After a pause the peer is heard again, and the log says how much of it was dropped: its next line,
    // or the summary written when the flood ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const int late = connectTo(helper.socketPath());
    ASSERT_TRUE(exchangeBytes(late, "not json"));
    ::close(late);
    bool droppedCounted = false;
    for (const auto &entry : helperLog(helper.socketPath())) {
        droppedCounted = droppedCounted ||
                         (entry.message.startsWith(QStringLiteral("bad request from uid=0")) &&
                          entry.message.contains(QStringLiteral("dropped"))) ||
                         entry.message.contains(QStringLiteral(" peer lines of 1 uids dropped"));
    }
    EXPECT_TRUE(droppedCounted);
}

// A child process running as `uid` sends `count` requests that are not JSON on one connection.
void badRequestsAsUid(uid_t uid, const std::string &socketPath, int count) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!testing::becomeUid(uid)) ::_exit(2);
        const int fd = connectTo(socketPath);
        for (int i = 0; fd >= 0 && i < count; ++i) {
            if (!exchangeBytes(fd, "not json")) ::_exit(3);
        }
        ::_exit(fd >= 0 ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "uid " << uid;
}

TEST_F(HelperLimits, ManyUsersTogetherCannotPushEarlierPeerLinesOutOfTheLog) {
    // No authority answers: another user's query is refused, and the refusal is a peer line.
    HelperProcess helper({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quillmoor-test-bus"});
    SleepingChild child;
    const auto refused = roundTripAsUid(62000, helper.socketPath(), requestFor(HelperOperation::queryFiles, child.pid(), child.startTime()));
    ASSERT_TRUE(refused && refused->error);
    const QString early = QStringLiteral("rejected connection: uid=62000 ");

    // Each of two dozen uids sends more bad requests than its own share of the log lets through.
    constexpr int kUids = 24;
    const int each = static_cast<int>(core::HelperLog::peerBurst) + 5;
    ASSERT_GT(static_cast<std::size_t>(kUids) * static_cast<std::size_t>(core::HelperLog::peerBurst), core::HelperLog::capacity);
    for (int i = 0; i < kUids; ++i) badRequestsAsUid(static_cast<uid_t>(62001 + i), helper.socketPath(), each);

    // Once the shared share has come back, the next peer line carries the count of what it dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    badRequestsAsUid(62100, helper.socketPath(), 1);
    bool earlyKept = false;
    bool summarised = false;
    int badRequestLines = 0;
    for (const auto &entry : helperLog(helper.socketPath())) {
        earlyKept = earlyKept || entry.message.startsWith(early);
        summarised = summarised || (entry.message.contains(QStringLiteral(" peer lines of ")) &&
                                    entry.message.contains(QStringLiteral(" uids dropped")));
        badRequestLines += entry.message.startsWith(QStringLiteral("bad request from uid=620")) ? 1 : 0;
    }
    EXPECT_TRUE(earlyKept) << "many users together pushed an earlier peer line out of the log";
    EXPECT_TRUE(summarised);
    EXPECT_LT(badRequestLines, static_cast<int>(core::HelperLog::capacity / 2));
}

TEST_F(HelperLimits, AFloodIsSummedUpWhenItEndsWithoutAnotherPeerLine) {
    HelperProcess helper;
    constexpr int kUids = 6;
    const int each = static_cast<int>(core::HelperLog::peerBurst) + 5;
    for (int i = 0; i < kUids; ++i) badRequestsAsUid(static_cast<uid_t>(62500 + i), helper.socketPath(), each);
    // No peer speaks after the flood (root's requests for the log are not peer lines): every line sent
    // must come to be in the log, or counted in a line of it.
    const QRegularExpression earlier(QStringLiteral(R"(\((\d+) earlier lines of uid \d+ dropped\)$)"));
    const QRegularExpression summary(QStringLiteral(R"(^(\d+) peer lines of \d+ uids dropped)"));
    int accounted = 0;
    for (int attempt = 0; attempt < 300 && accounted != kUids * each; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        accounted = 0;
        for (const auto &entry : helperLog(helper.socketPath())) {
            if (entry.message.startsWith(QStringLiteral("bad request from uid=625"))) {
                ++accounted;
                if (const auto match = earlier.match(entry.message); match.hasMatch()) accounted += match.captured(1).toInt();
            } else if (const auto match = summary.match(entry.message); match.hasMatch()) {
                accounted += match.captured(1).toInt();
            }
        }
    }
    EXPECT_EQ(accounted, kUids * each) << "the flood's drops were not told once it ended";
}

TEST_F(HelperLimits, LongListsAreCutAndTheReplySaysHowLongTheyWere) {
    HelperProcess helper;
    // As many descriptors as a busy server holds; the reply lists the lowest and counts them all.
    const int opened = 19'000;
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(opened + 64);
        limit.rlim_max = std::max(limit.rlim_max, limit.rlim_cur);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
        for (int i = 0; i < opened; ++i) {
            if (::open("/dev/null", O_RDONLY) < 0) ::_exit(3);
        }
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::vector<int32_t> held;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(holder) + "/fd")) {
        held.push_back(std::stoi(entry.path().filename().string()));
    }
    std::sort(held.begin(), held.end());

    const auto reply = roundTrip(helper.socketPath(), requestFor(HelperOperation::queryFiles, holder, startTimeOf(holder)));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(reply && reply->result);
    const auto files = core::HelperQueryCodec::decodeFiles(*reply->result);
    ASSERT_TRUE(files);
    ASSERT_TRUE(files->state.isAvailable());
    ASSERT_TRUE(files->data);
    ASSERT_EQ(files->data->size(), HelperConstants::maxReplyListEntries);
    EXPECT_EQ(files->data->front().fd, held.front());
    EXPECT_EQ(files->data->back().fd, held[HelperConstants::maxReplyListEntries - 1]);
    EXPECT_EQ(files->data->back().path, QStringLiteral("/dev/null"));
    ASSERT_TRUE(files->totalRows);
    EXPECT_EQ(*files->totalRows, held.size());
}

// The slot table alone: who makes room for whom.
TEST(ConnectionSlots, ANewcomerGetsASlotWithoutPushingOutASentRequestOrWork) {
    using helper::ConnectionSlots;
    using Phase = helper::HelperConnection::Phase;
    ConnectionSlots table({6, 2, 2});  // four slots for users other than root, two each
    SlotTableClients clients(table);
    const auto a1 = clients.take(1), a2 = clients.take(1), b1 = clients.take(2), b2 = clients.take(2);
    ASSERT_TRUE(a1 && a2 && b1 && b2);
    a1->enter(Phase::working);
    a2->enter(Phase::answering);
    // uid 3 holds nothing: a uid holding two more gives up a connection not yet at work, idle first.
    const auto c1 = clients.take(3);
    ASSERT_TRUE(c1);
    EXPECT_EQ(b1->phase(), Phase::closed);
    EXPECT_EQ(table.held(2), 1);
    const auto d1 = clients.take(4);
    ASSERT_TRUE(d1);
    EXPECT_EQ(a2->phase(), Phase::closed);
    EXPECT_EQ(a1->phase(), Phase::working);
    // Every uid holds one now: a single connection whose request is sent, or at work, stays.
    EXPECT_FALSE(clients.take(5));
    EXPECT_FALSE(clients.take(3));
    // One that has been answered and waits for nothing its client sent goes to anyone else.
    SlotTableClients::read(b2);
    b2->markServed();
    const auto e1 = clients.take(5);
    ASSERT_TRUE(e1);
    EXPECT_EQ(b2->phase(), Phase::closed);
    // A client that hung up frees its slot for anyone, its own uid included.
    clients.hangUp(c1);
    EXPECT_TRUE(clients.take(3));
    EXPECT_EQ(c1->phase(), Phase::closed);
    // Root has its own slots (and may use the others).
    EXPECT_TRUE(clients.take(0));
    // What was closed for others is given back without freeing a slot twice.
    for (const auto &closed : {b1, a2, b2, c1}) table.give(closed);
    EXPECT_FALSE(clients.take(6));
}

TEST(ConnectionSlots, AConnectionWhoseClientSaysNothingGivesWayToANewcomerWhoHasSpoken) {
    using helper::ConnectionSlots;
    using Phase = helper::HelperConnection::Phase;
    using Sends = SlotTableClients::Sends;
    ConnectionSlots table({5, 1, 2});  // four slots for users other than root
    SlotTableClients clients(table);
    const auto silent = clients.take(1, Sends::nothing);
    const auto part = clients.take(2, Sends::part);
    const auto sent = clients.take(3);
    const auto answered = clients.take(4);
    ASSERT_TRUE(silent && part && sent && answered);
    SlotTableClients::read(answered);
    answered->markServed();
    // Every uid holds one, so no share decides. A newcomer that has not spoken yet takes the slot of one
    // already answered and waiting for nothing,
    const auto quiet = clients.take(5, Sends::nothing);
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->seated());
    EXPECT_EQ(answered->phase(), Phase::closed);
    // and otherwise waits for its request without a slot, one per user: those who say nothing do not push
    // out one another.
    const auto waiting = clients.take(6, Sends::nothing);
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->seated());
    EXPECT_FALSE(clients.take(6, Sends::nothing));
    for (const auto &kept : {silent, part, quiet}) EXPECT_EQ(kept->phase(), Phase::idle);
    // Once it has spoken, it takes the slot of the oldest whose client has sent nothing, or part of a request.
    clients.speak(waiting);
    SlotTableClients::read(waiting);
    waiting->enter(Phase::answering);
    EXPECT_FALSE(table.admit(waiting));
    EXPECT_TRUE(waiting->seated());
    EXPECT_EQ(silent->phase(), Phase::closed);
    // A newcomer whose request is in does so at once.
    ASSERT_TRUE(clients.take(7));
    EXPECT_EQ(part->phase(), Phase::closed);
    ASSERT_TRUE(clients.take(8));
    EXPECT_EQ(quiet->phase(), Phase::closed);
    // A request sent in whole keeps its slot though nobody has read it yet.
    EXPECT_FALSE(clients.take(9));
    EXPECT_EQ(sent->phase(), Phase::idle);
    // Each was closed while it waited for its client: whatever that client sends (it may be about to), it
    // finds itself turned away as a newcomer is, and connects again rather than take it for a failure.
    for (const auto &closed : {answered, silent, part, quiet}) EXPECT_TRUE(clients.toldBusy(closed));
    for (const auto &closed : {answered, silent, part, quiet}) table.give(closed);
}

TEST(HelperReplyLists, ACutListSaysHowLongItWasBothWays) {
    using core::HelperQueryCodec;
    HelperQueryCodec::Files cut{core::CapabilityState::available(), std::vector<core::FileDescriptorRow>(2), 19'000};
    const auto encoded = HelperQueryCodec::encodeFiles(cut);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->at("truncated"), true);
    EXPECT_EQ(encoded->at("totalRows"), 19'000);
    const auto decoded = HelperQueryCodec::decodeFiles(*encoded);
    ASSERT_TRUE(decoded && decoded->data);
    EXPECT_EQ(decoded->data->size(), 2u);
    EXPECT_EQ(decoded->totalRows, std::optional<std::size_t>(19'000));
    // A whole list carries neither key, and a flag without its count is not a reply.
    const auto whole = HelperQueryCodec::encodeFiles({core::CapabilityState::available(), std::vector<core::FileDescriptorRow>(2)});
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->contains("truncated"));
    EXPECT_FALSE(HelperQueryCodec::decodeFiles(*whole)->totalRows);
    EXPECT_FALSE(HelperQueryCodec::decodeFiles(nlohmann::json{{"stateCode", 0}, {"truncated", true}}));
}

TEST(HelperLogText, ControlCharactersAreEscapedAndFieldsCut) {
    using core::HelperLog;
    struct Case {
        QString in;
        int max;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("plain /usr/bin/x"), 256, QStringLiteral("plain /usr/bin/x")},
        {QStringLiteral("a\nb\rc\td"), 256, QStringLiteral("a\\x0ab\\x0dc\\x09d")},
        {QString(QStringLiteral("nul")) + QChar(0) + QStringLiteral("tail"), 256, QStringLiteral("nul\\x00tail")},
        {QStringLiteral("back\\x0a"), 256, QStringLiteral("back\\\\x0a")},  // an escape cannot be faked
        {QStringLiteral("del\u007f c1\u0085 ls\u2028"), 256, QStringLiteral("del\\x7f c1\\x85 ls\\u2028")},
        {QStringLiteral("caf\u00e9 \u2192 \U0001F600"), 256, QStringLiteral("caf\u00e9 \u2192 \U0001F600")},
        {QStringLiteral("abcdef"), 4, QStringLiteral("abcd\u2026")},
        {QStringLiteral("abcd"), 4, QStringLiteral("abcd")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HelperLog::escaped(c.in, c.max), c.out) << c.in.toStdString();
    }
}

TEST(HelperLogText, LinesGoToTheDaemonFacility) {
    for (const auto type : {core::SystemLogType::info, core::SystemLogType::error}) {
        EXPECT_EQ(core::HelperLog::syslogPriority(type) & LOG_FACMASK, LOG_DAEMON);
    }
    EXPECT_EQ(LOG_PRI(core::HelperLog::syslogPriority(core::SystemLogType::info)), LOG_INFO);
}

TEST(HelperLogText, EachPeerIsHeardAtABoundedRateWithACountOfWhatWasDropped) {
    using core::HelperLogRateLimit;
    using namespace std::chrono_literals;
    HelperLogRateLimit limit(3, 1);
    const auto t0 = HelperLogRateLimit::Clock::time_point{} + 1000s;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limit.admit(65534, t0), 0u) << i;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(limit.admit(65534, t0 + 100ms)) << i;
    EXPECT_EQ(limit.admit(1000, t0 + 100ms), 0u);  // another uid is not held back
    EXPECT_FALSE(limit.admit(65534, t0 + 900ms));
    EXPECT_EQ(limit.admit(65534, t0 + 1100ms), 6u);
    EXPECT_FALSE(limit.admit(65534, t0 + 1200ms));
    EXPECT_EQ(limit.admit(65534, t0 + 10s), 1u);
    EXPECT_EQ(limit.admit(65534, t0 + 10s), 0u);
}

TEST(HelperLogText, AllPeersTogetherAreHeardAtABoundedRateWithOneSummaryOfWhatWasDropped) {
    using core::HelperPeerLogGate;
    using namespace std::chrono_literals;
    HelperPeerLogGate gate(3, 1, 5, 2);
    const auto t0 = HelperPeerLogGate::Clock::time_point{} + 1000s;
    // Four uids, three lines each at once: each within its own share, twelve in all against five.
    int admitted = 0;
    for (uint32_t uid = 1; uid <= 4; ++uid) {
        for (int i = 0; i < 3; ++i) {
            if (const auto line = gate.admit(uid, t0)) {
                ++admitted;
                EXPECT_FALSE(line->droppedInAll);
            }
        }
    }
    EXPECT_EQ(admitted, 5);
    // A fifth uid, half a second later: the shared share has one line again, which carries the summary.
    const auto next = gate.admit(5, t0 + 500ms);
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->droppedInAll);
    EXPECT_EQ(next->droppedInAll->lines, 7u);
    EXPECT_EQ(next->droppedInAll->uids, 3u);
    EXPECT_EQ(next->droppedOfUid, 0u);
    // A uid over its own share is dropped by its own bucket and counted on its own next line.
    EXPECT_FALSE(gate.admit(1, t0 + 600ms));
    const auto own = gate.admit(1, t0 + 5s);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->droppedOfUid, 1u);
    EXPECT_FALSE(own->droppedInAll);
}

}  // namespace
}  // namespace quillmoor::helpertest
