// The end a termination signal asks for does not wait for the GUI thread: a watcher ends the process once the
// limit has passed, while the GUI thread is still busy and has not read the signal yet.
#include "Application/QuitDeadline.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Application/UnixSignalQuit.h"
#include "ForkedChild.h"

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
        UnixSignalQuit signalQuit(&deadline);  // gone first, with the handlers that arm the deadline
        ASSERT_TRUE(signalQuit.isInstalled());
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

// Fills `fd` until a write would block, then makes it block again: a pipe or socket nobody reads.
void fill(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    static const char kChunk[4096] = {};
    while (::write(fd, kChunk, sizeof kChunk) > 0 || errno == EINTR) {
    }
    ::fcntl(fd, F_SETFL, flags);
}

// The wait status of a child of this test that runs `body`, or -1 when it did not end within the hang guard.
template <typename Body>
int statusOfChild(Body body) {
    testing::ForkedChild child(body);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0));
    if (pidfd < 0) return -1;
    pollfd ended{pidfd, POLLIN, 0};
    const int polled = ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kHangGuard).count()));
    ::close(pidfd);
    return polled == 1 ? child.reap() : -1;
}

// The end a deadline forces, in a child whose standard error is what `prepare` makes of it (both ends of a
// pipe or socket stay with the child, so nothing reads them but the child itself).
template <typename Prepare>
int statusOfForcedEnd(Prepare prepare) {
    return statusOfChild([&] {
        prepare();
        QuitDeadline::endNow();
    });
}

// A teardown that never returns (a static destructor, say) stands in for everything the orderly end has
// left once the writes are done.
TEST(QuitDeadline, AfterASignalNothingLeftOfTheEndHoldsTheExit) {
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "signalled" : "no signal");
        const int status = statusOfChild([signalled] {
            std::atexit([] { testing::pauseForever(); });
            // A limit no test run reaches: only the end asked for below can end the child.
            const QuitDeadline deadline(24h, [] {});
            if (signalled && !deadline.arm()) ::_exit(90);
            deadline.endHereIfSignalled(3);
            // Without a signal the orderly end goes on; it is cut short here so as not to wait for the
            // teardown above.
            ::_exit(5);
        });
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), signalled ? 3 : 5);
    }
}

TEST(QuitDeadline, TheEndsNoteHoldsNothingUpWhateverStandardErrorIs) {
    struct Case {
        const char *name;
        void (*prepare)();
    };
    const Case cases[] = {
        {"a full pipe", [] {
             int ends[2];
             if (::pipe(ends) != 0) ::_exit(90);
             fill(ends[1]);
             ::dup2(ends[1], STDERR_FILENO);
         }},
        {"a full stream socket", [] {
             int ends[2];
             if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) ::_exit(90);
             fill(ends[0]);
             ::dup2(ends[0], STDERR_FILENO);
         }},
        {"closed", [] { ::close(STDERR_FILENO); }},
        {"/dev/null", [] {
             const int null = ::open("/dev/null", O_WRONLY);
             ::dup2(null, STDERR_FILENO);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int status = statusOfForcedEnd(c.prepare);
        if (status == -1) {
            ADD_FAILURE() << "still running";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(QuitDeadline, TheEndsNoteReachesAStandardErrorThatTakesIt) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int status = statusOfForcedEnd([&] { ::dup2(ends[1], STDERR_FILENO); });
    ::close(ends[1]);
    std::string note;
    char chunk[256];
    ssize_t count = 0;
    while ((count = ::read(ends[0], chunk, sizeof chunk)) > 0) note.append(chunk, static_cast<size_t>(count));
    ::close(ends[0]);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(note, "quillmoor-explorer: the orderly end took too long; ending now\n");
}

}  // namespace
}  // namespace quillmoor::appkit
