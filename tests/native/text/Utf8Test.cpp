/*
 * Pins two text helpers with byte-exact tables: one swaps malformed UTF-8 for U+FFFD, the other
 * finds the longest prefix within a byte limit that ends between characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/Utf8.h"

namespace quillmoor::native {
namespace {

TEST(Utf8, RepairReplacesEachInvalidByte) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    for (const Case &c : {Case{"plain", "plain"}, Case{"caf\xC3\xA9", "caf\xC3\xA9"},
                          Case{"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"}, Case{"a\xFF" "b", "a" + fffd + "b"},
                          Case{"\xC3", fffd}, Case{"\xC0\xAF", fffd + fffd},           // overlong
                          Case{"\xED\xA0\x80", fffd + fffd + fffd},                    // surrogate
                          Case{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}}) {      // above U+10FFFF
        EXPECT_EQ(repairUtf8(c.in), c.out);
    }
}

TEST(Utf8, CutNeverSplitsACharacter) {
    const std::string text = "ab\xC3\xA9" "c\xF0\x9F\x98\x80";  // a b é c 😀 = 2+2+1+4 bytes
    struct Case {
        size_t max;
        size_t cut;
    };
    // A limit inside a character falls back to that character's start: the last one fills bytes 5
    // to 8, so a limit of 8 gives 5 and 9 takes it whole. Past the end, the text's own length is
    // the answer.
    for (const Case &c : {Case{0, 0}, Case{2, 2}, Case{3, 2}, Case{4, 4}, Case{5, 5}, Case{6, 5}, Case{8, 5},
                          Case{9, 9}, Case{100, 9}}) {
        EXPECT_EQ(utf8CutLength(text, c.max), c.cut) << c.max;
    }
}

}  // namespace
}  // namespace quillmoor::native
