// What workers left behind on one process cost the helper's service: queries about that process are
// refused once a few are stuck, while the asker's other queries and every signal are still served.
// Queries about the stuck process wait on a gate the test opens at the end, as calls into a file system
// that stopped answering would.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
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

TEST(HelperWorkBudget, WorkersStuckOnOneProcessHoldBackOnlyQueriesAboutIt) {
    SleepingChild stuck;
    SleepingChild other;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    static helper::AllowAllAuthorizer authorizer;
    constexpr auto kDeadline = std::chrono::milliseconds(1000);
    // The service outlives its workers, as in the helper, where it lives as long as the process: it is
    // never destroyed.
    static auto *const services = new std::vector<helper::HelperService *>;
    auto *service = services->emplace_back(
        new helper::HelperService(authorizer, static_cast<int32_t>(::getpid()), {kDeadline, 16, 2, 4, 2}));
    service->workPrelude = [opened, stuckPid = stuck.pid()](const core::HelperRequest &request) {
        if (request.pid == stuckPid && request.operation != HelperOperation::sendProcessSignal) opened.wait();
    };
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

}  // namespace
}  // namespace quillmoor::helpertest
