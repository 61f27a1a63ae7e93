// The end a termination signal asks for does not wait for the GUI thread: a watcher ends the process once the
// limit has passed, while the GUI thread is still busy and has not read the signal yet.
#include "Application/QuitDeadline.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>

#include "Application/UnixSignalQuit.h"

namespace quillmoor::appkit {
namespace {

using namespace std::chrono_literals;

// Only guards against a hang; nothing here is timed.
constexpr auto kHangGuard = 60s;

TEST(QuitDeadline, ASignalWhileTheGuiThreadIsBusyEndsTheProgramWithoutIt) {
    std::promise<void> ended;
    std::future<void> endedFuture = ended.get_future();
    {
        QuitDeadline deadline(0ms, [&ended] { ended.set_value(); });
        UnixSignalQuit signalQuit;  // gone first, with the handlers that arm the deadline
        ASSERT_TRUE(signalQuit.isInstalled());
        signalQuit.setDeadline(&deadline);
        QSignalSpy quitRequests(&signalQuit, &UnixSignalQuit::quitRequested);

        ASSERT_EQ(::raise(SIGTERM), 0);
        // This thread, the GUI thread, stays busy: it never returns to the event loop until the end has come.
        ASSERT_EQ(endedFuture.wait_for(kHangGuard), std::future_status::ready);
        EXPECT_EQ(quitRequests.count(), 0);

        // The orderly quit is still asked of the GUI thread once it is free.
        QTRY_COMPARE_WITH_TIMEOUT(quitRequests.count(), 1, 60000);
    }
}

TEST(QuitDeadline, StandingDownDoesNotWaitForTheLimitAndEndsNothing) {
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "never armed");
        std::atomic<int> ends = 0;
        {
            // A limit no test run reaches: leaving the scope must not wait for it.
            QuitDeadline deadline(24h, [&ends] { ++ends; });
            if (armed) {
                EXPECT_TRUE(deadline.arm());
            }
        }
        EXPECT_EQ(ends.load(), 0);
    }
}

}  // namespace
}  // namespace quillmoor::appkit
