/*
 * Tests how a process's identity is worked out from its /proc files, including whether it is a
 * kernel thread, a thread-group leader or already ended. Two tests read a fixture tree, where
 * flags and states can be set at will; the last asks the C interface about the test process
 * itself. Start times in the files count ticks since boot, so the fixture needs a boot time before
 * they can become Unix milliseconds.
 */
#include "control/ProcessIdentityFacts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "FakeProcTree.h"
#include "platform/ProcStat.h"
#include "platform/SystemFacts.h"
#include "qlm/qlm_control.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

TEST(ProcessIdentityFacts, ReadsStartTimeUidKernelThreadAndThreadGroupFromTheTree) {
    FakeProcTree tree;
    tree.setBootTime(1'700'000'000);
    // Start ticks below are written as multiples of the tick rate, so the table holds on a machine
    // with any rate.
    const uint64_t hz = clockTicksPerSecond();
    constexpr uint32_t kthread = 0x00208040;  // PF_KTHREAD with the other bits a kworker carries
    struct Case {
        FakeProcess process;
        bool kernelThread;
        bool leader;
        bool exited = false;
    };
    const Case cases[] = {
        {FakeProcess{.pid = 2, .ppid = 0, .comm = "kthreadd", .uid = 0, .starttimeTicks = 0, .flags = kthread}, true, true},
        {FakeProcess{.pid = 40, .ppid = 2, .comm = "kworker/0:1", .uid = 0, .starttimeTicks = hz, .flags = kthread}, true, true},
        // A user-mode helper the kernel started: a child of kthreadd, but an ordinary program.
        {FakeProcess{.pid = 41, .ppid = 2, .comm = "modprobe", .uid = 0, .starttimeTicks = hz, .flags = 0x00400100}, false, true},
        {FakeProcess{.pid = 500, .ppid = 1, .comm = "editor", .uid = 1000, .starttimeTicks = 3 * hz / 2}, false, true},
        // /proc/501 seen through a thread id: the files are the thread's, Tgid names the process.
        {FakeProcess{.pid = 501, .ppid = 1, .comm = "editor", .uid = 1000, .starttimeTicks = 2 * hz, .tgid = 500}, false, false},
        {FakeProcess{.pid = 600, .ppid = 1, .state = 'Z', .comm = "gone", .uid = 1000, .starttimeTicks = hz}, false, true, true},
        {FakeProcess{.pid = 601, .ppid = 1, .state = 'X', .comm = "dying", .uid = 1000, .starttimeTicks = hz}, false, true, true},
        // The leader ended while another thread runs: a zombie leader, a live process.
        {FakeProcess{.pid = 602, .ppid = 1, .state = 'Z', .comm = "server", .uid = 1000, .starttimeTicks = hz, .threads = 2}, false, true, false},
    };
    for (const Case &c : cases) {
        tree.addProcess(c.process);
    }
    const ProcFs fs(tree.root());
    for (const Case &c : cases) {
        // A new object for each case, so a field the reader failed to set cannot pass with the
        // previous case's value.
        ProcessIdentityFacts facts;
        ASSERT_EQ(readProcessIdentityFacts(fs, c.process.pid, facts), 0) << c.process.pid;
        EXPECT_EQ(facts.kernelThread, c.kernelThread) << c.process.pid;
        EXPECT_EQ(facts.threadGroupLeader, c.leader) << c.process.pid;
        EXPECT_EQ(facts.exited, c.exited) << c.process.pid;
        EXPECT_EQ(facts.uid, c.process.uid) << c.process.pid;
        EXPECT_EQ(facts.startTimeTicks, c.process.starttimeTicks);
        // Multiplies before dividing to keep fractions of a second. For pid 500 at 100 ticks per
        // second, 3 * 100 / 2 = 150 ticks give 150 * 1000 / 100 = 1500 ms after boot; dividing
        // first would give 1000.
        EXPECT_EQ(facts.startTimeUnixMs, 1'700'000'000'000u + c.process.starttimeTicks * 1000u / hz);
    }
}

TEST(ProcessIdentityFacts, AMissingOrMalformedProcessIsAnError) {
    FakeProcTree tree;
    tree.setBootTime(1'700'000'000);
    tree.addProcess(FakeProcess{.pid = 77});
    // Replaces the whole stat file that addProcess wrote, so it must come after it. The text
    // breaks off inside the parenthesised name, leaving no fields to parse.
    tree.writeFile("77/stat", "77 (cut");
    const ProcFs fs(tree.root());
    ProcessIdentityFacts facts;
    EXPECT_EQ(readProcessIdentityFacts(fs, 78, facts), ENOENT);
    // The fixture has no folder for pid 0 either, yet the error differs from that of pid 78: the
    // number itself is refused.
    EXPECT_EQ(readProcessIdentityFacts(fs, 0, facts), ESRCH);
    EXPECT_EQ(readProcessIdentityFacts(fs, 77, facts), EPROTO);
}

TEST(ProcessIdentityFacts, TheCInterfaceAgreesWithTheSignalPath) {
    QlmProcessIdentity self{};
    ASSERT_EQ(qlm_read_process_identity(static_cast<int32_t>(::getpid()), &self), 0);
    EXPECT_EQ(self.kernel_thread, 0);
    EXPECT_EQ(self.thread_group_leader, 1);
    EXPECT_EQ(self.uid, ::getuid());
    uint64_t viaSignalPath = 0;
    ASSERT_EQ(readStartTimeUnixMs(ProcFs("/proc"), static_cast<int32_t>(::getpid()), viaSignalPath), 0);
    EXPECT_EQ(qlm_start_times_match(self.start_time_unix_ms, viaSignalPath), 1);
    // With 1001 added, the gap exceeds the allowed 1000 ms only if the signal path's time is not
    // later than the identity's, so this is stricter than the line above.
    EXPECT_EQ(qlm_start_times_match(self.start_time_unix_ms + 1001, viaSignalPath), 0);
    // The missing output is reported as EINVAL although pid 1 is a valid number; a negative pid
    // gives ESRCH, as 0 does in the fixture.
    EXPECT_EQ(qlm_read_process_identity(1, nullptr), EINVAL);
    EXPECT_EQ(qlm_read_process_identity(-4, &self), ESRCH);
}

}  // namespace
}  // namespace quillmoor::native
