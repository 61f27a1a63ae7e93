// The program's end waits for the writes the user asked for, queued or under way, and for nothing else on
// the file worker: a read stuck on a mount that stopped answering does not hold it.
#include "Support/FileJobs.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

namespace quillmoor::core {
namespace {

using namespace std::chrono_literals;

// Only guards against a hang; nothing here is timed.
constexpr auto kHangGuard = 60s;

// A job that holds its lane until the test lets it go.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
    std::promise<void> reachedPromise;
    std::future<void> reached = reachedPromise.get_future();

    std::function<void()> job() {
        return [open = open, reached = std::make_shared<std::promise<void>>(std::move(reachedPromise))] {
            reached->set_value();
            open.wait();
        };
    }
};

QString freshLane() { return QStringLiteral("file-jobs-test-") + QUuid::createUuid().toString(); }

TEST(FileJobs, TheEndWaitsForWritesUnderWayAndQueuedButNotForOtherJobs) {
    Gate read;
    FileJobs::post(freshLane(), read.job());
    ASSERT_EQ(read.reached.wait_for(kHangGuard), std::future_status::ready);

    Gate write;
    const QString writeLane = freshLane();
    FileJobs::postWrite(writeLane, write.job());
    auto queuedWriteRan = std::make_shared<std::promise<void>>();
    std::future<void> queuedWrite = queuedWriteRan->get_future();
    FileJobs::postWrite(writeLane, [queuedWriteRan] { queuedWriteRan->set_value(); });
    ASSERT_EQ(write.reached.wait_for(kHangGuard), std::future_status::ready);

    EXPECT_FALSE(FileJobs::waitForWrites(0ms)) << "a write under way";
    write.opened.set_value();
    // The read still holds its lane; the write behind the first one has run by the time the wait returns.
    EXPECT_TRUE(FileJobs::waitForWrites(kHangGuard));
    EXPECT_EQ(queuedWrite.wait_for(0s), std::future_status::ready);
    read.opened.set_value();
}

TEST(FileJobs, AWriteThatThrowsCountsAsEnded) {
    FileJobs::postWrite(freshLane(), [] { throw std::runtime_error("disk full"); });
    EXPECT_TRUE(FileJobs::waitForWrites(kHangGuard));
}

}  // namespace
}  // namespace quillmoor::core
