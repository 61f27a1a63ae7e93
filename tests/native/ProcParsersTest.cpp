/*
 * Checks the parsers of /proc text against lines written out here or built by FakeProcTree, so no
 * live process is needed. Good input is compared field by field. Input that is cut short or lacks
 * the wanted line must give false or nullopt, not a partial answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeProcTree.h"
#include "enumeration/ProcParsers.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

// A command name may itself hold parentheses and spaces. For "x) S 99 (y" a parser that stopped at
// the first ')' would read state S and parent 99 instead of D and 17.
TEST(ProcParsers, StatTakesFieldsAfterTheLastParenthesis) {
    struct Case {
        std::string comm;
    };
    for (const Case &c : {Case{"bash"}, Case{"a) (b"}, Case{"x) S 99 (y"}, Case{"with space"}, Case{""}}) {
        // The numbers all differ, so a parser that mixes up two fields fails on at least one of
        // the checks.
        FakeProcess p{.pid = 4242, .ppid = 17, .state = 'D', .comm = c.comm, .starttimeTicks = 987654,
                      .utimeTicks = 12, .stimeTicks = 34, .priority = 25, .nice = 5, .threads = 7,
                      .vsizeBytes = 8192, .rssPages = 3};
        const std::string line = FakeProcTree::statLine(p);
        ProcStat st;
        ASSERT_TRUE(parseProcStat(line, st)) << c.comm;
        EXPECT_EQ(st.pid, 4242);
        EXPECT_EQ(st.comm, c.comm);
        EXPECT_EQ(st.state, 'D');
        EXPECT_EQ(st.ppid, 17);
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

TEST(ProcParsers, StatRejectsTruncatedOrMalformedLines) {
    const std::string full = FakeProcTree::statLine(FakeProcess{.pid = 5});
    ProcStat st;
    // In turn: nothing at all, a name never closed, a name never opened, a generated line that
    // ends among the fields after the name, and a pid that is no number.
    for (const std::string &text : {std::string(), std::string("5 (x"), std::string("5 x) S 1"),
                                    full.substr(0, full.find(')') + 30), std::string("abc (x) S 1")}) {
        EXPECT_FALSE(parseProcStat(text, st)) << text;
    }
}

TEST(ProcParsers, StatusGivesTheEffectiveUid) {
    // The Uid line lists the real, effective, saved and filesystem uid. Here the real one is 1000
    // and the effective one 0, so reading the first column would fail.
    EXPECT_EQ(parseStatusEffectiveUid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1\t1\t1\t1\n"), 0u);
    EXPECT_EQ(parseStatusEffectiveUid("Uid:\t42\t42\t42\t42\n"), 42u);
    EXPECT_EQ(parseStatusEffectiveUid("Name:\tx\nGid:\t1\t1\t1\t1\n"), std::nullopt);
    // With one number the line has no effective uid, and the real one must not stand in for it.
    EXPECT_EQ(parseStatusEffectiveUid("Uid:\t12"), std::nullopt);
}

TEST(ProcParsers, BootTimeAndStatm) {
    EXPECT_EQ(parseBootTime("cpu 1 2\nbtime 1700000123\nprocesses 3\n"), 1700000123u);
    EXPECT_EQ(parseBootTime("cpu 1 2\nprocesses 3\n"), std::nullopt);
    ProcStatm statm;
    // The first two columns are the total and the resident size, both in pages.
    ASSERT_TRUE(parseStatm("100 25 3 1 0 20 0\n", statm));
    EXPECT_EQ(statm.sizePages, 100u);
    EXPECT_EQ(statm.residentPages, 25u);
    EXPECT_FALSE(parseStatm("", statm));
}

TEST(ProcParsers, StateLettersMapToStatusCodes) {
    struct Case {
        char state;
        uint32_t code;
    };
    // Both stop letters, T and t, share code 2, and a letter without a code of its own falls to 4,
    // as '?' does.
    for (const Case &c : {Case{'R', 0}, Case{'S', 1}, Case{'D', 1}, Case{'I', 1}, Case{'T', 2}, Case{'t', 2},
                          Case{'Z', 3}, Case{'X', 3}, Case{'W', 4}, Case{'P', 4}, Case{'?', 4}}) {
        EXPECT_EQ(statusCodeForState(c.state), c.code) << c.state;
    }
}

TEST(ProcParsers, CommandLineJoinsArgumentsAndRepairsText) {
    using namespace std::string_literals;
    struct Case {
        std::string raw;
        std::string expected;
    };
    // The s suffix keeps the NUL bytes, at which a plain literal would end. Trailing NULs vanish
    // and each inner one becomes a space, so an empty argument leaves two: "a\0\0b\0" gives "a
    // b". The byte ff is not valid UTF-8 and turns into the replacement character U+FFFD.
    for (const Case &c : {Case{""s, ""s}, Case{"ls\0-l\0/tmp\0"s, "ls -l /tmp"s},
                          Case{"nginx: worker process\0\0\0"s, "nginx: worker process"s},
                          Case{"a\0\0b\0"s, "a  b"s}, Case{"bad\xff\0x\0"s, "bad\xEF\xBF\xBD x"s}}) {
        EXPECT_EQ(commandLineFromRaw(c.raw), c.expected);
    }
}

TEST(ProcParsers, ExecutableLinkLosesTheDeletedSuffix) {
    // The kernel appends this suffix to the link once the running executable has been unlinked.
    EXPECT_EQ(executablePathFromLink("/usr/bin/old (deleted)"), "/usr/bin/old");
    EXPECT_EQ(executablePathFromLink("/usr/bin/new"), "/usr/bin/new");
}

}  // namespace
}  // namespace quillmoor::native
