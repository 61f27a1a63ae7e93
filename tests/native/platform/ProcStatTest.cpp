/*
 * Checks the parsing of a process's stat line and the way its start time becomes Unix
 * milliseconds: boot time from the btime line plus the start ticks. The pure functions are tested
 * on text and numbers, then readStartTimeUnixMs on a fake tree whose boot time changes between
 * calls.
 */
#include "platform/ProcStat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "FakeProcTree.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

TEST(ProcStat, StatTakesFieldsAfterTheLastParenthesis) {
    struct Case {
        std::string comm;
    };
    // With "x) S 99 (y", a parser stopping at the first closing parenthesis would read state S and
    // parent 99 instead of D and 17.
    for (const Case &c : {Case{"bash"}, Case{"a) (b"}, Case{"x) S 99 (y"}, Case{"with space"}, Case{""}}) {
        // The numbers differ from one another, so a field taken from a neighbouring column shows
        // up.
        FakeProcess p{.pid = 4242, .ppid = 17, .state = 'D', .comm = c.comm, .starttimeTicks = 987654,
                      .utimeTicks = 12, .stimeTicks = 34, .priority = 25, .nice = 5, .threads = 7,
                      .vsizeBytes = 8192, .rssPages = 3, .minorFaults = 5600, .majorFaults = 78};
        const std::string line = FakeProcTree::statLine(p);
        ProcStat st;
        ASSERT_TRUE(parseProcStat(line, st)) << c.comm;
        EXPECT_EQ(st.pid, 4242);
        EXPECT_EQ(st.comm, c.comm);
        EXPECT_EQ(st.state, 'D');
        EXPECT_EQ(st.ppid, 17);
        EXPECT_EQ(st.minorFaults, 5600u);
        EXPECT_EQ(st.majorFaults, 78u);
        EXPECT_EQ(st.utimeTicks, 12u);
        EXPECT_EQ(st.stimeTicks, 34u);
        EXPECT_EQ(st.priority, 25);
        EXPECT_EQ(st.nice, 5);
        EXPECT_EQ(st.numThreads, 7);
        EXPECT_EQ(st.starttimeTicks, 987654u);
        EXPECT_EQ(st.vsizeBytes, 8192u);
        EXPECT_EQ(st.rssPages, 3);
    }
}

TEST(ProcStat, StatRejectsTruncatedOrMalformedLines) {
    const std::string full = FakeProcTree::statLine(FakeProcess{.pid = 5});
    ProcStat st;
    // In turn: nothing, no closing parenthesis, no opening one, a line cut 30 characters past the
    // name, and a pid that is no number.
    for (const std::string &text : {std::string(), std::string("5 (x"), std::string("5 x) S 1"),
                                    full.substr(0, full.find(')') + 30), std::string("abc (x) S 1")}) {
        EXPECT_FALSE(parseProcStat(text, st)) << text;
    }
}

TEST(ProcStat, BootTimeComesFromTheBtimeLine) {
    EXPECT_EQ(parseBootTime("cpu 1 2\nbtime 1700000123\nprocesses 3\n"), 1700000123u);
    EXPECT_EQ(parseBootTime("cpu 1 2\nprocesses 3\n"), std::nullopt);
}

TEST(ProcStat, TicksBecomeNanosAndStartTimes) {
    EXPECT_EQ(ticksToNanos(250, 100), 2'500'000'000u);
    // A third of a second is rounded down to whole nanoseconds.
    EXPECT_EQ(ticksToNanos(1, 3), 333'333'333u);
    // 250 ticks at 100 a second are 2,500 ms, added to 1,700,000,000 s taken as milliseconds.
    EXPECT_EQ(startTimeUnixMs(1'700'000'000, 250, 100), 1'700'000'002'500u);
}

TEST(ProcStat, BootTimeIsReadOncePerProcFsSoStartTimesStayPut) {
    FakeProcTree tree;
    // Without this file there is no boot time, so the first call fails although process 7 exists.
    tree.remove("stat");
    tree.addProcess(FakeProcess{.pid = 7, .starttimeTicks = 250});
    ProcFs fs(tree.root());
    uint64_t startMs = 0;
    EXPECT_EQ(readStartTimeUnixMs(fs, 7, startMs), ENOENT);  // a failure is not kept
    tree.setBootTime(1'700'000'000);
    ASSERT_EQ(readStartTimeUnixMs(fs, 7, startMs), 0);
    EXPECT_EQ(startMs, 1'700'000'002'500u);
    tree.setBootTime(1'700'000'001);  // what a recomputation from uptime would drift to
    ASSERT_EQ(readStartTimeUnixMs(fs, 7, startMs), 0);
    EXPECT_EQ(startMs, 1'700'000'002'500u);
    EXPECT_EQ(readStartTimeUnixMs(fs, 8, startMs), ENOENT);
    // The file exists but ends before the start time: EPROTO tells this apart from a process that
    // is gone, which gives ENOENT.
    tree.writeFile("9/stat", "9 (half) S 1 9 9 0");
    EXPECT_EQ(readStartTimeUnixMs(fs, 9, startMs), EPROTO);
}

}  // namespace
}  // namespace quillmoor::native
