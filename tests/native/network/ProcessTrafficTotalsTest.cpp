/*
 * Checks how per-socket counters are folded into per-process totals, and that the printed totals
 * survive parsing. The first test carries one totals object through successive snapshots, so each
 * step depends on those before it. The second passes a printed block line by line to the stream
 * parser and compares the resulting rows.
 */
#include "network/ProcessTrafficTotals.h"

#include <gtest/gtest.h>

#include <vector>

#include "network/NetstatCsv.h"
#include "network/NetstatStreamParser.h"

namespace quillmoor::native {
namespace {

struct Expected {
    int32_t pid;
    uint64_t received;
    uint64_t sent;
};

// Keeps the order of entries(), and the vector comparison is order-sensitive, so expected lists
// run by ascending pid.
std::vector<Expected> flatten(const ProcessTrafficTotals &totals) {
    std::vector<Expected> out;
    for (const auto &[pid, entry] : totals.entries()) out.push_back({pid, entry.received, entry.sent});
    return out;
}

bool operator==(const Expected &a, const Expected &b) {
    return a.pid == b.pid && a.received == b.received && a.sent == b.sent;
}

void PrintTo(const Expected &e, std::ostream *os) { *os << e.pid << ":" << e.received << "/" << e.sent; }

TEST(ProcessTrafficTotalsTest, TotalsOnlyGrowWhileTheProcessLives) {
    const ProcessKey a{10, 500};
    // Same pid as a but a different second key value, which marks it as another process.
    const ProcessKey aReused{10, 900};
    const ProcessKey b{20, 600};
    struct Step {
        const char *what;
        std::vector<SocketTraffic> sockets;
        std::vector<Expected> totals;
    };
    // Only growth since the last snapshot is added. Socket 4 is first seen without an owner at
    // 50/50, so at 60/55 it adds 10/5 to pid 20, giving 15/10. Falling to 3/1 means a new socket,
    // counted whole: 18/11.
    const std::vector<Step> steps = {
        {"first sight counts everything", {{1, 100, 10, a}, {2, 5, 5, b}}, {{10, 100, 10}, {20, 5, 5}}},
        {"growth is added", {{1, 150, 30, a}, {2, 5, 5, b}}, {{10, 150, 30}, {20, 5, 5}}},
        {"a second socket adds its own", {{1, 150, 30, a}, {3, 7, 1, a}, {2, 5, 5, b}}, {{10, 157, 31}, {20, 5, 5}}},
        {"a closed socket's bytes stay", {{3, 8, 2, a}, {2, 5, 5, b}}, {{10, 158, 32}, {20, 5, 5}}},
        {"no owner: remembered, not counted", {{4, 50, 50, std::nullopt}}, {{10, 158, 32}, {20, 5, 5}}},
        {"owner found later: only growth", {{4, 60, 55, b}}, {{10, 158, 32}, {20, 15, 10}}},
        {"a reused inode starts over", {{4, 3, 1, b}}, {{10, 158, 32}, {20, 18, 11}}},
        {"time-wait sockets belong to nobody", {{0, 999, 999, a}}, {{10, 158, 32}, {20, 18, 11}}},
        {"a reused pid starts from zero", {{5, 1, 2, aReused}}, {{10, 1, 2}, {20, 18, 11}}},
    };
    ProcessTrafficTotals totals;
    for (const Step &step : steps) {
        totals.update(step.sockets);
        EXPECT_EQ(flatten(totals), step.totals) << step.what;
    }
    totals.retain([&](const ProcessKey &key) { return key == b; });
    EXPECT_EQ(flatten(totals), (std::vector<Expected>{{20, 18, 11}}));
}

TEST(ProcessTrafficTotalsTest, OutputParsesBackToTheSameTotals) {
    ProcessTrafficTotals totals;
    totals.update({{1, 100, 200, ProcessKey{7, 1}}, {2, 18446744073709551615u, 0, ProcessKey{31, 1}},
                   {3, 5, 6, ProcessKey{40, 1}}, {4, 1, 1, ProcessKey{41, 1}}});
    // These names hold characters that could break a row: a comma, a line break, a control byte,
    // non-ASCII bytes, or nothing at all.
    totals.entries()[7].name = "Web Content, Inc.";
    totals.entries()[31].name = "caf\xc3\xa9\n\x01";
    totals.entries()[40].name = "";
    totals.entries()[41].name = "Daemon";

    std::string block;
    appendNetstatBlock(totals, block);
    // A sample is complete only when the next header arrives, so one is added to close the block.
    block += std::string(kNetstatHeader) + "\n";

    NetstatStreamParser parser;
    std::optional<NetworkSample> completed;
    std::optional<NetworkSample> sample;
    size_t start = 0;
    for (size_t end; (end = block.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_NE(parser.feed(std::string_view(block).substr(start, end - start), 1, completed),
                  NetstatStreamParser::LineKind::rejected);
        if (completed) sample = completed;
    }
    ASSERT_TRUE(sample.has_value());
    // The largest 64-bit value must come back exactly, without overflow or rounding.
    EXPECT_EQ(sample->rows, (std::vector<NetworkSampleRow>{
                                {100, 200, 7}, {18446744073709551615u, 0, 31}, {5, 6, 40}, {1, 1, 41}}));
}

}  // namespace
}  // namespace quillmoor::native
