#include "network/NetstatStreamParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor::native {
namespace {

using Kind = NetstatStreamParser::LineKind;

TEST(NetstatStreamParserTest, CleansDecorationFromBothEndsOnly) {
    struct Case {
        std::string line;
        std::string cleaned;
    };
    const std::vector<Case> cases = {
        {"^D^Dfoo.12,1,2,\x04", "foo.12,1,2,"},
        {"\x1b\t  ,bytes_in,bytes_out,  \r", ",bytes_in,bytes_out,"},
        {"Dock.88,5,6,D", "ock.88,5,6,"},            // a leading D of a name goes too
        {"a^Db.1,2,3,", "a^Db.1,2,3,"},              // inside the line nothing is touched
        {"\xc2\x85\xc2\x9f" "x.1,2,3,\xc2\x80", "x.1,2,3,"},  // C1 controls at the ends
        {"\xe3\x80\x80x.1,2,3,\xc2\xa0", "x.1,2,3,"},           // Unicode white space at the ends
        {"^D \t^D", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cleanNetstatLine(c.line), c.cleaned) << c.line;
    }
}

TEST(NetstatStreamParserTest, ClassifiesLines) {
    struct Case {
        std::string line;
        Kind kind;
        int32_t pid = 0;
        uint64_t received = 0;
        uint64_t sent = 0;
    };
    const std::vector<Case> cases = {
        {",bytes_in,bytes_out,", Kind::header},
        {"time,,bytes_in,bytes_out,", Kind::header},
        {"^D,bytes_in,bytes_out,", Kind::header},
        {"curl.4242,1000,2000,", Kind::row, 4242, 1000, 2000},
        {"curl.4242,1000,2000", Kind::row, 4242, 1000, 2000},
        {"  my.app.v2.77 , 5 , +6 ,", Kind::row, 77, 5, 6},            // dots in the name, padding
        {"Web Content, Inc.31,7,8,", Kind::row, 31, 7, 8},               // a comma in the name
        {"12:00:00.123456,launchd.1,10,20,", Kind::row, 1, 10, 20},     // a time column first
        {"x.-5,1,2,", Kind::row, -5, 1, 2},
        {"x.1,18446744073709551615,0,", Kind::row, 1, 18446744073709551615u, 0},
        {"x.2147483648,1,2,", Kind::rejected},                          // pid overflows
        {"x.1,18446744073709551616,0,", Kind::rejected},                // counter overflows
        {"x.1,-1,0,", Kind::rejected},
        {"x.1,1,", Kind::rejected},                                      // too few fields
        {"noname,1,2,", Kind::rejected},                                 // no dot in either field
        {"x.1a,1,2,", Kind::rejected},
        {"garbage that is no csv", Kind::rejected},
        {"ok.1,1,2,\xff", Kind::rejected},                               // not UTF-8
        {"\xc0\xaf.1,1,2,", Kind::rejected},                             // overlong encoding
        {"^D^D \x01 ^D", Kind::empty},
        {"", Kind::empty},
    };
    for (const Case &c : cases) {
        NetstatStreamParser parser;
        std::optional<NetworkSample> completed;
        EXPECT_EQ(parser.feed(c.line, 1000, completed), c.kind) << c.line;
        std::optional<NetworkSample> sample = parser.finalize();
        if (c.kind == Kind::row) {
            ASSERT_TRUE(sample.has_value()) << c.line;
            EXPECT_EQ(sample->rows, (std::vector<NetworkSampleRow>{{c.received, c.sent, c.pid}})) << c.line;
        } else {
            EXPECT_FALSE(sample.has_value()) << c.line;
        }
    }
}

TEST(NetstatStreamParserTest, HeadersCloseBlocks) {
    NetstatStreamParser parser;
    std::optional<NetworkSample> completed;
    std::vector<NetworkSample> samples;
    struct Step {
        std::string line;
        uint64_t nowMs;
    };
    const std::vector<Step> steps = {
        {"early.9,1,1,", 100},  // rows before the first header form a block of their own
        {",bytes_in,bytes_out,", 150},
        {",bytes_in,bytes_out,", 200},  // an empty block is a block: no process had traffic
        {"b.20,5,6,", 1000},            // the block's time is its first row's
        {"garbage", 1001},              // skipped, the block goes on
        {"a.10,1,2,", 1002},
        {"b.20,7,8,", 1003},            // replaces the earlier row of the same pid
        {"time,,bytes_in,bytes_out,", 1100},
    };
    for (const Step &step : steps) {
        parser.feed(step.line, step.nowMs, completed);
        if (completed) samples.push_back(*completed);
    }
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0], (NetworkSample{{{1, 1, 9}}, 100}));
    EXPECT_EQ(samples[1], (NetworkSample{{}, 150}));  // timed by the header that opened it
    EXPECT_EQ(samples[2], (NetworkSample{{{1, 2, 10}, {7, 8, 20}}, 1000}));
    // A block cut short by the end of the output, without rows, may be unfinished: no sample.
    EXPECT_FALSE(parser.finalize().has_value());
}

TEST(NetstatStreamParserTest, ABlockHoldsABoundedNumberOfPids) {
    constexpr int32_t kMax = static_cast<int32_t>(NetstatStreamParser::kMaxRowsPerBlock);
    NetstatStreamParser parser;
    std::optional<NetworkSample> completed;
    // A tool that never writes a header: rows beyond the bound are refused, not kept.
    for (int32_t pid = 1; pid <= kMax; ++pid) {
        ASSERT_EQ(parser.feed("p." + std::to_string(pid) + ",1,1", 10, completed), Kind::row);
    }
    EXPECT_EQ(parser.feed("p.999999,1,1", 10, completed), Kind::rejected);
    EXPECT_EQ(parser.feed("p.7,5,6", 10, completed), Kind::row);  // a pid already held still updates

    ASSERT_EQ(parser.feed(",bytes_in,bytes_out", 20, completed), Kind::header);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->rows.size(), NetstatStreamParser::kMaxRowsPerBlock);
    EXPECT_EQ(completed->rows[6], (NetworkSampleRow{5, 6, 7}));
    EXPECT_EQ(parser.feed("p.999999,1,1", 30, completed), Kind::row);  // the next block starts empty
}

}  // namespace
}  // namespace quillmoor::native
