// What workers left behind on one process cost the helper's service: queries about that process are
// refused once a few are stuck, while the asker's other queries and every signal are still served.
// Queries about the stuck process wait on a gate the test opens at the end, as calls into a file system
// that stopped answering would.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AllowAllAuthorizer.h"
#include "Control/ProcessControlCodec.h"
#include "Helper/HelperQueryCodec.h"
#include "HelperService.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperOperation;
using core::HelperProtocolErrorCode;
using core::HelperReply;

// A service whose queries about `stuck` wait until `opened`. It outlives its workers, as in the helper, where
// it lives as long as the process: it is never destroyed.
helper::HelperService &gatedService(const SleepingChild &stuck, std::shared_future<void> opened,
                                    helper::BoundedWorkLimits limits) {
    static helper::AllowAllAuthorizer authorizer;
    static auto *const services = new std::vector<helper::HelperService *>;
    auto *service = services->emplace_back(new helper::HelperService(authorizer, static_cast<int32_t>(::getpid()), limits));
    service->workPrelude = [opened = std::move(opened), stuckPid = stuck.pid()](const core::HelperRequest &request) {
        if (request.pid == stuckPid && request.operation != HelperOperation::sendProcessSignal) opened.wait();
    };
    return *service;
}

TEST(HelperWorkBudget, WorkersStuckOnOneProcessHoldBackOnlyQueriesAboutIt) {
    SleepingChild stuck;
    SleepingChild other;
    std::promise<void> gate;
    // The helper's own deadline: the queries that are served must finish within it, as every query of the
    // real helper must, however slow the machine; only the stuck ones reach it.
    helper::HelperService *const service = &gatedService(
        stuck, gate.get_future().share(), {helper::BoundedWorkLimits::standard().deadline, 16, 2, 4, 2});
    helper::HelperPeer peer;
    peer.pid = static_cast<int32_t>(::getpid());
    peer.uid = 1000;
    peer.identified = true;
    const auto ask = [&](HelperOperation operation, const SleepingChild &target, int64_t signal = 0) {
        return service->handle(peer, requestFor(operation, target.pid(), target.startTime(), signal));
    };
    const auto errorOf = [](const HelperReply &reply) {
        return reply.error ? std::optional(reply.error->code) : std::nullopt;
    };

    // Two queries about the stuck process run out of time and are left behind; every later one is
    // refused at once, without a worker, however many come.
    std::vector<std::future<HelperReply>> first;
    for (int i = 0; i < 2; ++i) {
        first.push_back(std::async(std::launch::async, [&] { return ask(HelperOperation::queryFiles, stuck); }));
    }
    for (auto &reply : first) EXPECT_EQ(errorOf(reply.get()), HelperProtocolErrorCode::timedOut);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(errorOf(ask(HelperOperation::queryArguments, stuck)), HelperProtocolErrorCode::busy) << i;
    }
    // The same user's queries about another process, and its signal to the stuck one, are served.
    const HelperReply files = ask(HelperOperation::queryFiles, other);
    ASSERT_FALSE(files.error) << files.error->message.toStdString();
    const auto decoded = core::HelperQueryCodec::decodeFiles(*files.result);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->state.isAvailable());
    const HelperReply stop = ask(HelperOperation::sendProcessSignal, stuck, 2);
    ASSERT_FALSE(stop.error) << stop.error->message.toStdString();
    const auto outcome = core::ProcessControlCodec::decodeObject(*stop.result);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind(), core::ProcessControlOutcome::Kind::success);
    EXPECT_EQ(stuck.waitForState('T'), 'T');

    // Once the stuck workers return, the process is served again.
    gate.set_value();
    std::optional<HelperReply> again;
    for (int attempt = 0; attempt < 300; ++attempt) {
        again = ask(HelperOperation::queryArguments, stuck);
        if (!again->error) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(again->error);
}

// Workers are counted by whom the asker counts as, its connection's user: the uids of one login user share
// one count, and someone else's is its own.
TEST(HelperWorkBudget, TheUidsOfOneLoginUserShareItsCountOfWorkers) {
    SleepingChild stuck;
    SleepingChild other;
    std::promise<void> gate;
    // Two workers per user, and none refused for being about one process.
    helper::HelperService &service =
        gatedService(stuck, gate.get_future().share(), {std::chrono::milliseconds(500), 16, 2, 2, 16});
    std::vector<int> fds;
    const auto ask = [&](uint32_t uid, std::optional<uint32_t> countedAs, const SleepingChild &target) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        fds.insert(fds.end(), {pair[0], pair[1]});
        helper::HelperConnection connection(pair[0], countedAs);
        connection.enter(helper::HelperConnection::Phase::answering);
        helper::HelperPeer peer;
        peer.pid = static_cast<int32_t>(::getpid());
        peer.uid = uid;
        peer.identified = true;
        const HelperReply reply = service.handle(peer, requestFor(HelperOperation::queryFiles, target.pid(), target.startTime()),
                                                 &connection);
        return reply.error ? std::optional(reply.error->code) : std::nullopt;
    };
    // Two uids in user 5000's slice leave a worker each behind.
    EXPECT_EQ(ask(100001, 5000, stuck), HelperProtocolErrorCode::timedOut);
    EXPECT_EQ(ask(100002, 5000, stuck), HelperProtocolErrorCode::timedOut);
    // A third uid of that slice finds the user's count used, even for a process that answers.
    EXPECT_EQ(ask(100003, 5000, other), HelperProtocolErrorCode::busy);
    // A uid counted as itself has its own.
    EXPECT_EQ(ask(100004, 100004, stuck), HelperProtocolErrorCode::timedOut);
    EXPECT_EQ(ask(5000, 5000, other), HelperProtocolErrorCode::busy);
    gate.set_value();
    // Once the workers return, the user is served again.
    EXPECT_TRUE(eventually([&] { return !ask(100003, 5000, other); }));
    for (int fd : fds) ::close(fd);
}

}  // namespace
}  // namespace quillmoor::helpertest
