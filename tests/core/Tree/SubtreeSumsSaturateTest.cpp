// Subtree sums stop at the largest figure instead of wrapping round or running to infinity.
#include <gtest/gtest.h>

#include <limits>

#include "../support/ProcessFixtures.h"
#include "Model/FigureBounds.h"
#include "Tree/SubtreeAggregation.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::mapOf;
using testing::row;

constexpr uint64_t kMaxBytes = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMiB = 1u << 20;

// A parent (pid 1) over 18 children of one MiB and one child of `bigRss`, each child with the same CPU, GPU and rates.
struct Family {
    ProcessMap rows;
    NetworkMetricsMap network;
};
// Pids 2 to 20 make 19 children, and the last one takes `bigRss`. The parent has one MiB and no
// CPU, GPU or rates of its own, so with ordinary input its sums are 20 MiB and 19 times each other
// figure.
Family family(uint64_t bigRss, double cpu, double gpu, double rate) {
    std::vector<ProcessSummary> rows = {row(1, 0, "parent", 0, kMiB)};
    NetworkMetricsMap network;
    for (int32_t pid = 2; pid <= 20; ++pid) {
        ProcessSummary child = row(pid, 1, "child", cpu, pid == 20 ? bigRss : kMiB);
        // The subtree GPU figure is set along with the row's own, as fits a row with nothing
        // beneath it.
        child.gpuPercent = child.treeGPUPercent = gpu;
        rows.push_back(child);
        network[id(pid)] = {rate, rate, 0, 0, false};
    }
    return {mapOf(rows), network};
}

TEST(SubtreeSumsSaturate, EveryFigureStopsAtItsLargestValue) {
    // Without a stop, the second case would wrap: 19 MiB plus the largest uint64_t value gives 19
    // MiB minus one byte, a plausible but tiny figure. In the last case two children are enough to
    // take a double sum to infinity. The descendant count stays 19 throughout, since the bounds on
    // the other figures must not touch it.
    const struct {
        const char *what;
        uint64_t bigRss;
        double cpu, gpu, rate;
        SubtreeMetrics parent;
    } cases[] = {
        {"ordinary figures add up", kMiB, 1.5, 0.5, 1000, {28.5, 9.5, 20 * kMiB, 19000, 19000, 19}},
        {"one row at the largest size", kMaxBytes, 0, 0, 0, {0, 0, kMaxBytes, 0, 0, 19}},
        {"each row at the largest share and rate",
         kMiB,
         FigureBounds::maxSharePercent,
         FigureBounds::maxSharePercent,
         FigureBounds::maxBytesPerSecond,
         {FigureBounds::maxSharePercent, FigureBounds::maxSharePercent, 20 * kMiB, FigureBounds::maxBytesPerSecond,
          FigureBounds::maxBytesPerSecond, 19}},
        // Doubles that would sum to infinity.
        {"rows past every bound",
         kMaxBytes - 1,
         std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max(),
         {FigureBounds::maxSharePercent, FigureBounds::maxSharePercent, kMaxBytes, FigureBounds::maxBytesPerSecond,
          FigureBounds::maxBytesPerSecond, 19}},
    };
    for (const auto &c : cases) {
        const Family f = family(c.bigRss, c.cpu, c.gpu, c.rate);
        // No stored subtree rates are passed, so the network sums come from the children. The
        // separate rate calculation below must stop at the same bounds, or the two would report
        // different totals for one tree.
        EXPECT_EQ(SubtreeAggregation::subtreeMetrics(f.rows, f.network, {}).at(id(1)), c.parent) << c.what;
        EXPECT_EQ(SubtreeAggregation::computeTreeNetworkRates(f.rows, f.network).at(id(1)),
                  (TreeNetworkRates{c.parent.treeNetIn, c.parent.treeNetOut}))
            << c.what;
    }
}

// A count carried by a row is added to its parent's, plus one for the row itself. Here that is the
// largest int64_t plus one, a signed overflow and so undefined behaviour in C++ unless the
// addition stops first.
TEST(SubtreeSumsSaturate, DescendantCountsCarriedByRowsDoNotOverflow) {
    ProcessSummary carried = row(2, 1, "carried");
    carried.descendantCount = std::numeric_limits<int64_t>::max();
    const auto metrics = SubtreeAggregation::subtreeMetrics(mapOf({row(1, 0), carried}), {}, {});
    EXPECT_EQ(metrics.at(id(1)).descendantCount, std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace quillmoor::core
