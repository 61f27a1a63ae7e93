/*
 * Tests signalling by identity, a pid paired with the start time it was chosen with, against real
 * forked children. Except for the plain comparison of start times, each test forks a child, reads
 * its start time from /proc, calls qlm_signal_process or its checked variant, and judges the
 * effect by the returned outcome, the state letter or the wait status. The start time has to be
 * read before the child is reaped, because its /proc entry goes with it.
 */
#include "control/IdentitySignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ForkedChild.h"
#include "platform/ProcStat.h"
#include "qlm/qlm_control.h"

namespace quillmoor::native {
namespace {

// A child that sleeps until signalled; reaped at the end so no zombie is left.
class SleepingChild {
public:
    pid_t pid() const { return child_.pid(); }
    // In clock ticks since boot, as the signal path compares it.
    uint64_t startTime() const {
        std::string buffer;
        ProcStat stat;
        // EXPECT_EQ, since ASSERT_EQ returns without a value and does not compile in a function
        // that has a result. A failed read marks the test as failed but the caller still goes on
        // with whatever stat holds.
        EXPECT_EQ(readProcStat(ProcFs("/proc"), pid(), buffer, stat), 0);
        return stat.starttimeTicks;
    }
    // The state letter of /proc/PID/stat, once it is `wanted` or after two seconds.
    char waitForState(char wanted) const {
        ProcFs fs("/proc");
        std::string buffer;
        ProcStat stat;
        // A signal takes effect some time after the send returns, so the state is polled, 200
        // rounds of 10 ms, instead of being read once.
        for (int i = 0; i < 200; ++i) {
            if (readProcStat(fs, pid(), buffer, stat) == 0 && stat.state == wanted) return stat.state;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One last read, so that a failed expectation prints the state the child is really in; '?'
        // means its stat could not be read.
        return readProcStat(fs, pid(), buffer, stat) == 0 ? stat.state : '?';
    }
    int reap() { return child_.reap(); }

private:
    quillmoor::testing::ForkedChild child_{quillmoor::testing::pauseForever};
};

TEST(IdentitySignal, StartTimesMatchWithinOneSecond) {
    struct Case {
        uint64_t chosen, actual;
        bool match;
    };
    // The limit is inclusive and works in both directions: 1000 apart matches, 1001 does not.
    // Having both orders matters because the values are unsigned, and 5000 - 6000 would wrap to a
    // huge number. A chosen time of 0 is no wildcard.
    for (const Case &c : {Case{5000, 5000, true}, Case{5000, 6000, true}, Case{6000, 5000, true},
                          Case{5000, 6001, false}, Case{6001, 5000, false}, Case{0, 5000, false}}) {
        EXPECT_EQ(startTimesMatch(c.chosen, c.actual), c.match) << c.chosen << " vs " << c.actual;
    }
}

TEST(IdentitySignal, SuspendResumeAndTerminateReachTheChosenChild) {
    SleepingChild child;
    const uint64_t start = child.startTime();
    ASSERT_EQ(qlm_signal_process(child.pid(), start, QLM_SIGNAL_SUSPEND, nullptr), QLM_SIGNAL_SENT);
    EXPECT_EQ(child.waitForState('T'), 'T');
    ASSERT_EQ(qlm_signal_process(child.pid(), start, QLM_SIGNAL_RESUME, nullptr), QLM_SIGNAL_SENT);
    EXPECT_EQ(child.waitForState('S'), 'S');
    // Sent only after the resume was seen to work: a stopped process keeps SIGTERM pending and
    // would not end until continued.
    ASSERT_EQ(qlm_signal_process(child.pid(), start, QLM_SIGNAL_TERMINATE, nullptr), QLM_SIGNAL_SENT);
    const int status = child.reap();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(IdentitySignal, AWrongStartTimeSendsNothing) {
    SleepingChild child;
    const uint64_t start = child.startTime();
    // One tick off is another process: a pid reused a hundredth of a second later must not be hit.
    const uint64_t ticksPerSecond = static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));
    // A whole second off, 100 ticks at a rate of 100, would pass the tolerance of startTimesMatch,
    // so this shows that the signal path compares ticks exactly. The forced kind is used because a
    // child hit by mistake could not survive it.
    for (const uint64_t chosen : {start + 1, start - 1, start + ticksPerSecond, start - ticksPerSecond, uint64_t{0}}) {
        int32_t error = -1;
        EXPECT_EQ(qlm_signal_process(child.pid(), chosen, QLM_SIGNAL_FORCE_TERMINATE, &error), QLM_SIGNAL_NOT_FOUND)
            << chosen << " vs " << start;
    }
    EXPECT_EQ(child.waitForState('S'), 'S');  // still alive and sleeping
}

TEST(IdentitySignal, RefusesWhatCannotBeSignalled) {
    SleepingChild child;
    struct Case {
        int32_t pid;
        uint32_t kind;
        uint32_t outcome;
    };
    // The pids 0 and -1 must be refused before they get to kill(), where they mean the caller's
    // process group and every process it may signal. Kind 9 shows that a raw signal number is not
    // accepted as a kind.
    for (const Case &c : {Case{0, QLM_SIGNAL_TERMINATE, QLM_SIGNAL_INVALID}, Case{-1, QLM_SIGNAL_TERMINATE, QLM_SIGNAL_INVALID},
                          Case{child.pid(), 9, QLM_SIGNAL_INVALID}}) {
        EXPECT_EQ(qlm_signal_process(c.pid, child.startTime(), c.kind, nullptr), c.outcome) << c.pid << "/" << c.kind;
    }
    // A reaped child's pid names nobody (or, after reuse, somebody with another start time).
    const uint64_t start = child.startTime();
    const pid_t pid = child.pid();
    ::kill(pid, SIGKILL);
    // Without the reap the pid would still belong to a zombie, which is the case of the next test.
    child.reap();
    EXPECT_EQ(qlm_signal_process(pid, start, QLM_SIGNAL_TERMINATE, nullptr), QLM_SIGNAL_NOT_FOUND);
}

TEST(IdentitySignal, AZombieIsNotFoundForEverySignal) {
    SleepingChild child;
    const uint64_t start = child.startTime();
    ::kill(child.pid(), SIGKILL);
    ASSERT_EQ(child.waitForState('Z'), 'Z');  // ended, not yet reaped
    // kill() succeeds on a zombie and the start time given here is right, so NOT_FOUND can only
    // come from looking at the process state.
    for (const uint32_t kind : {QLM_SIGNAL_TERMINATE, QLM_SIGNAL_FORCE_TERMINATE, QLM_SIGNAL_SUSPEND, QLM_SIGNAL_RESUME}) {
        EXPECT_EQ(qlm_signal_process(child.pid(), start, kind, nullptr), QLM_SIGNAL_NOT_FOUND) << kind;
    }
    QlmProcessIdentity identity{};
    ASSERT_EQ(qlm_read_process_identity(child.pid(), &identity), 0);
    EXPECT_EQ(identity.exited, 1);
    child.reap();
}

TEST(IdentitySignal, TheLastCheckBeforeSendingCanWithdrawTheSignal) {
    SleepingChild child;
    const uint64_t start = child.startTime();
    struct Case {
        int answer;
        uint32_t outcome;
        int asked;  // a process that is not the chosen one is never asked about
        bool wrongStart;
    };
    // In the first case the identity fits and the answer 0 withdraws the signal. In the second the
    // callback would agree, but start + 1 fails the identity check first, so it is asked zero
    // times.
    for (const Case &c : {Case{0, QLM_SIGNAL_WITHDRAWN, 1, false}, Case{1, QLM_SIGNAL_NOT_FOUND, 0, true}}) {
        struct Context {
            int answer;
            int asked = 0;
        } context{c.answer};
        // Captures nothing, so that it converts to a plain C function pointer; the answer and the
        // count travel through the void pointer.
        const auto proceed = [](void *raw) {
            auto *ctx = static_cast<Context *>(raw);
            ++ctx->asked;
            return ctx->answer;
        };
        EXPECT_EQ(qlm_signal_process_checked(child.pid(), c.wrongStart ? start + 1 : start, QLM_SIGNAL_SUSPEND, proceed,
                                             &context, nullptr),
                  c.outcome);
        EXPECT_EQ(context.asked, c.asked);
    }
    EXPECT_EQ(child.waitForState('S'), 'S');  // nothing reached it
    // The counterpart to the cases above: same child, same start time, but a nonzero answer, and
    // the signal goes out.
    int yes = 1;
    EXPECT_EQ(qlm_signal_process_checked(child.pid(), start, QLM_SIGNAL_SUSPEND, [](void *raw) { return *static_cast<int *>(raw); },
                                         &yes, nullptr),
              QLM_SIGNAL_SENT);
    EXPECT_EQ(child.waitForState('T'), 'T');
}

}  // namespace
}  // namespace quillmoor::native
