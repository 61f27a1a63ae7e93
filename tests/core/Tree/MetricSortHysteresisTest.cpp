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
        // Previous [A, B], two roots side by side; the new sort put B first.
        const auto map = mapOf({row(11, 0, "a", c.cpuA, c.rssA), row(12, 0, "b", c.cpuB, c.rssB)});
        const IdentityList semantic = {id(12), id(11)};
        const IdentityList result = MetricSortHysteresis::presentationOrder(semantic, {id(11), id(12)}, map, {}, c.mode,
                                                                             TreeSortDirection::descending);
        EXPECT_EQ(result, c.keepsPrevious ? (IdentityList{id(11), id(12)}) : semantic) << c.what;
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
    const auto map = mapOf({row(11, 0, "a", 1.0), row(12, 0, "b", 1.0)});
    const SubtreeMetricsMap subtree = {{id(11), {5.0, 0, 0, 0, 0, 1}}, {id(12), {9.0, 0, 0, 0, 0, 1}}};
    const IdentityList semantic = {id(12), id(11)};
    EXPECT_EQ(MetricSortHysteresis::presentationOrder(semantic, {id(11), id(12)}, map, subtree, TreeSortMode::treeCPU,
                                                      TreeSortDirection::descending),
              semantic);
}

// Only siblings are judged together: a significant swap in one group of siblings reorders that group, while
// another group whose swap is small keeps its order, and rows in a parent–child line are never compared.
TEST(MetricSortHysteresis, EachGroupOfSiblingsKeepsOrLeavesItsOwnOrder) {
    // init (1) with shells 10 and 20; 10 has the workers 11 and 12.
    const auto map = mapOf({row(1, 0, "init", 0.0), row(10, 1, "shell", 10.1), row(20, 1, "shell", 10.2),
                            row(11, 10, "worker", 4.0), row(12, 10, "worker", 0.0)});
    const IdentityList previous = {id(1), id(10), id(20), id(12), id(11)};
    const IdentityList semantic = {id(20), id(10), id(11), id(12), id(1)};
    EXPECT_EQ(MetricSortHysteresis::presentationOrder(semantic, previous, map, {}, TreeSortMode::cpu,
                                                      TreeSortDirection::descending),
              (IdentityList{id(1), id(10), id(20), id(11), id(12)}));
}

}  // namespace
}  // namespace quillmoor::core
