// Sort hysteresis: inversions below the threshold keep the previous order, one above it reorders.
#include <gtest/gtest.h>

#include "../support/ProcessFixtures.h"
#include "Tree/MetricSortHysteresis.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::mapOf;
using testing::row;

constexpr uint64_t MiB = 1048576;

TEST(MetricSortHysteresis, ThresholdsDecideBetweenPreviousAndNewOrder) {
    struct Case {
        const char *what;
        TreeSortMode mode;
        double cpuA, cpuB;
        uint64_t rssA, rssB;
        bool keepsPrevious;
    };
    const std::vector<Case> cases = {
        {"cpu below 0.5 points", TreeSortMode::cpu, 10.0, 10.2, 0, 0, true},
        {"cpu at 0.6 points", TreeSortMode::cpu, 10.0, 10.6, 0, 0, false},
        {"cpu exactly 0.5 points", TreeSortMode::cpu, 10.0, 10.5, 0, 0, false},
        {"cpu NaN difference is small", TreeSortMode::cpu, 10.0, std::nan(""), 0, 0, true},
        {"tree cpu falls back to own share", TreeSortMode::treeCPU, 1.0, 1.3, 0, 0, true},
        {"rss 900 KiB at 50 MiB", TreeSortMode::rss, 0, 0, 50 * MiB, 50 * MiB + 900 * 1024, true},
        {"rss 2 MiB at 50 MiB", TreeSortMode::rss, 0, 0, 50 * MiB, 52 * MiB, false},
        {"rss 4 MiB at 500 MiB", TreeSortMode::rss, 0, 0, 500 * MiB, 504 * MiB, true},
        {"rss 6 MiB at 500 MiB", TreeSortMode::rss, 0, 0, 500 * MiB, 506 * MiB, false},
        {"network counts every inversion", TreeSortMode::netIn, 0, 0, 0, 0, false},
        {"name mode returns the new order", TreeSortMode::name, 10.0, 10.1, 0, 0, false},
    };
    for (const auto &c : cases) {
        // Previous [A, B]; the new sort put B first.
        const auto map = mapOf({row(1, 0, "a", c.cpuA, c.rssA), row(2, 0, "b", c.cpuB, c.rssB)});
        const IdentityList semantic = {id(2), id(1)};
        const IdentityList result = MetricSortHysteresis::presentationOrder(semantic, {id(1), id(2)}, map, {}, c.mode,
                                                                             TreeSortDirection::descending);
        EXPECT_EQ(result, c.keepsPrevious ? (IdentityList{id(1), id(2)}) : semantic) << c.what;
    }
}

TEST(MetricSortHysteresis, NewRowsSlotInAtTheirNewIndex) {
    const auto map = mapOf({row(1, 0, "a", 10.0), row(2, 0, "b", 10.1), row(3, 0, "c", 10.2), row(4, 0, "d", 10.15)});
    // New order [C, X=4 new, B, A]; previous [A, B, C]: small inversions keep A, B, C; row 4 takes index 1.
    const IdentityList result = MetricSortHysteresis::presentationOrder(
        {id(3), id(4), id(2), id(1)}, {id(1), id(2), id(3), id(99)}, map, {}, TreeSortMode::cpu,
        TreeSortDirection::descending);
    EXPECT_EQ(result, (IdentityList{id(1), id(4), id(2), id(3)}));

    // Index beyond the merged length goes to the end.
    const IdentityList tail = MetricSortHysteresis::presentationOrder({id(1), id(2), id(4)}, {id(2), id(1)}, map, {},
                                                                      TreeSortMode::cpu, TreeSortDirection::descending);
    EXPECT_EQ(tail, (IdentityList{id(2), id(1), id(4)}));
}

TEST(MetricSortHysteresis, InversionWithoutSummaryTakesTheNewOrder) {
    const auto map = mapOf({row(1, 0, "a", 10.0)});
    const IdentityList semantic = {id(2), id(1)};
    EXPECT_EQ(MetricSortHysteresis::presentationOrder(semantic, {id(1), id(2)}, map, {}, TreeSortMode::cpu,
                                                      TreeSortDirection::descending),
              semantic);
}

TEST(MetricSortHysteresis, SubtreeFiguresDecideInTreeModes) {
    const auto map = mapOf({row(1, 0, "a", 1.0), row(2, 0, "b", 1.0)});
    const SubtreeMetricsMap subtree = {{id(1), {5.0, 0, 0, 0, 0, 1}}, {id(2), {9.0, 0, 0, 0, 0, 1}}};
    const IdentityList semantic = {id(2), id(1)};
    EXPECT_EQ(MetricSortHysteresis::presentationOrder(semantic, {id(1), id(2)}, map, subtree, TreeSortMode::treeCPU,
                                                      TreeSortDirection::descending),
              semantic);
}

}  // namespace
}  // namespace quillmoor::core
