#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Clock.h"

namespace quillmoor::native {
namespace {

void readTheClockLast() {
    // Runs after every static destroyed at exit that was made after this handler was registered.
    if (SystemClock::instance().monotonicNanos() == 0) std::_Exit(3);
}

}  // namespace

// A worker thread left behind (a stalled read, a job still running) may read the clock while the process
// exits; the clock must still be there after the statics made later are gone.
TEST(SystemClock, CanBeReadAfterTheStaticsOfAnExitingProcessAreDestroyed) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atexit(readTheClockLast);
        (void)SystemClock::instance().monotonicNanos();
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace quillmoor::native
