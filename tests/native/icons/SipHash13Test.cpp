/*
 * Pins a 64-bit hash to known results for inputs of different lengths, each ending in an FF byte
 * that is hashed too, so a change in the algorithm shows up as a failed comparison.
 */
#include <gtest/gtest.h>

#include "icons/SipHash13.h"

namespace quillmoor::native {
namespace {

TEST(SipHash13, MatchesReferenceValuesWithZeroKeys) {
    // Reference values from an independent SipHash-1-3 implementation, keys zero.
    struct Case {
        std::string input;
        uint64_t expected;
    };
    const Case cases[] = {
        {std::string("\xFF"), 0x30406ea523c53defull},
        {std::string("a\xFF"), 0x719b50b9a4f0e9f3ull},
        {std::string("/usr/share/applications/org.gnome.Calculator.desktop\xFF"), 0xe59510bb5cdeece1ull},
    };
    for (const Case &c : cases) EXPECT_EQ(sipHash13(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace quillmoor::native
