/*
 * Feeds literal proc file text to the parsers and checks the values, the rejected input and the
 * repaired text.
 */
#include <gtest/gtest.h>

#include <string>

#include "enumeration/ProcParsers.h"

namespace quillmoor::native {
namespace {

TEST(ProcParsers, StatusGivesTheEffectiveUid) {
    // The second number counts: 1000 is the real uid, 0 the effective one. A line with one number
    // gives nothing rather than the real uid.
    EXPECT_EQ(parseStatusEffectiveUid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1\t1\t1\t1\n"), 0u);
    EXPECT_EQ(parseStatusEffectiveUid("Uid:\t42\t42\t42\t42\n"), 42u);
    EXPECT_EQ(parseStatusEffectiveUid("Name:\tx\nGid:\t1\t1\t1\t1\n"), std::nullopt);
    EXPECT_EQ(parseStatusEffectiveUid("Uid:\t12"), std::nullopt);
}

TEST(ProcParsers, Statm) {
    ProcStatm statm;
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
    // Letters without a mapping of their own fall to code 4.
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
    // The s suffix keeps the embedded NULs. Each NUL between arguments becomes a space, so an
    // empty argument leaves two; trailing NULs vanish, and the invalid byte 0xff becomes U+FFFD.
    for (const Case &c : {Case{""s, ""s}, Case{"ls\0-l\0/tmp\0"s, "ls -l /tmp"s},
                          Case{"nginx: worker process\0\0\0"s, "nginx: worker process"s},
                          Case{"a\0\0b\0"s, "a  b"s}, Case{"bad\xff\0x\0"s, "bad\xEF\xBF\xBD x"s}}) {
        EXPECT_EQ(commandLineFromRaw(c.raw), c.expected);
    }
}

}  // namespace
}  // namespace quillmoor::native
