/*
 * Checks the pass that turns a flat list of process records into a tree, in place: it repairs
 * parent links, then fills in children, descendant counts and subtree totals. The tests build
 * records from short node lists, run the pass once on each list, and look results up by pid.
 * Beyond ordinary trees they cover parent cycles, byte totals that would overflow, very deep
 * chains and an empty list.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tree/TreeSynthesis.h"

namespace quillmoor::native {
namespace {

struct Node {
    int32_t pid;
    int32_t ppid;
    double cpu = 0.0;
    uint64_t rss = 0;
};

// The other rates are fixed multiples of the CPU figure, so one number per node feeds four sums
// that stay distinguishable: a CPU total of 36 must come with 18 for GPU, 360 received and 3600
// sent.
std::vector<ProcessRecord> recordsOf(const std::vector<Node> &nodes) {
    std::vector<ProcessRecord> records;
    for (const Node &n : nodes) {
        ProcessRecord r;
        r.pid = n.pid;
        r.ppid = n.ppid;
        r.cpu_percent = n.cpu;
        r.gpu_percent = n.cpu / 2;
        r.rx_bytes_per_sec = n.cpu * 10;
        r.tx_bytes_per_sec = n.cpu * 100;
        r.rss_bytes = n.rss;
        r.tree_rss_bytes = n.rss;
        records.push_back(r);
    }
    return records;
}

// Returns a reference into the vector, valid only while that vector is alive and unchanged. An
// unknown pid throws, which fails the test instead of comparing against a made-up record.
const ProcessRecord &byPid(const std::vector<ProcessRecord> &records, int32_t pid) {
    for (const auto &r : records) {
        if (r.pid == pid) {
            return r;
        }
    }
    throw std::out_of_range("pid");
}

TEST(TreeSynthesis, RepairsParentsThatLeadNowhere) {
    struct Case {
        const char *what;
        std::vector<Node> nodes;
        int32_t pid;
        int32_t parent;
    };
    const std::vector<Case> cases = {
        {"init is a root", {{1, 0}}, 1, 0},
        {"ppid 0 is a root", {{1, 0}, {2, 0}}, 2, 0},
        {"own parent, init listed", {{1, 0}, {5, 5}}, 5, 1},
        {"own parent, no init", {{4, 0}, {5, 5}}, 5, 0},
        {"unlisted parent, init listed", {{1, 0}, {7, 99}}, 7, 1},
        {"unlisted parent, no init", {{3, 0}, {7, 99}}, 7, 0},
        {"listed parent stays", {{1, 0}, {3, 1}, {7, 3}}, 7, 3},
    };
    // A process whose parent is itself or unlisted goes under pid 1 if that is listed, and
    // otherwise becomes a root with parent 0.
    for (const Case &c : cases) {
        auto records = recordsOf(c.nodes);
        synthesizeTreeAndAggregates(records);
        EXPECT_EQ(byPid(records, c.pid).ppid, c.parent) << c.what;
    }
}

TEST(TreeSynthesis, AddsFiguresUpOverSubtreesWithSortedChildren) {
    // Listed out of order on purpose.
    auto records = recordsOf({{30, 1, 20.0, 300}, {1, 0, 5.0, 100}, {40, 30, 1.0, 400}, {10, 1, 10.0, 200},
                              {20, 1, 0.0, 50}});
    // Pid 40 reaches the root through 30, so totals must climb more than one level: CPU is 5 + 20
    // + 1 + 10 + 0 = 36. A node's own figures are in its totals, but it is not among its own
    // descendants.
    synthesizeTreeAndAggregates(records);
    const ProcessRecord &root = byPid(records, 1);
    EXPECT_EQ(root.children, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_DOUBLE_EQ(root.tree_cpu_percent, 36.0);
    EXPECT_DOUBLE_EQ(root.tree_gpu_percent, 18.0);
    EXPECT_DOUBLE_EQ(root.tree_rx_bytes_per_sec, 360.0);
    EXPECT_DOUBLE_EQ(root.tree_tx_bytes_per_sec, 3600.0);
    EXPECT_EQ(root.tree_rss_bytes, 1050u);
    EXPECT_EQ(root.descendant_count, 4u);
    const ProcessRecord &leaf = byPid(records, 40);
    EXPECT_DOUBLE_EQ(leaf.tree_cpu_percent, 1.0);
    EXPECT_EQ(leaf.tree_rss_bytes, 400u);
    EXPECT_EQ(leaf.descendant_count, 0u);
    EXPECT_TRUE(leaf.children.empty());
    EXPECT_EQ(byPid(records, 30).descendant_count, 1u);
    EXPECT_DOUBLE_EQ(byPid(records, 30).tree_cpu_percent, 21.0);
}

TEST(TreeSynthesis, CyclesAreCutAndStillCounted) {
    // A and B name each other; neither reaches a root.
    auto records = recordsOf({{100, 200, 1.0, 10}, {200, 100, 2.0, 20}});
    // The pair is cut where it leads back to 100, so 100 sums 1 + 2 = 3 without adding itself
    // twice, while 200 keeps just its own 2. The cut link still counts as one descendant, hence 1
    // for 200 and 2 for 100.
    synthesizeTreeAndAggregates(records);
    EXPECT_DOUBLE_EQ(byPid(records, 100).tree_cpu_percent, 3.0);
    EXPECT_EQ(byPid(records, 100).descendant_count, 2u);
    EXPECT_DOUBLE_EQ(byPid(records, 200).tree_cpu_percent, 2.0);
    EXPECT_EQ(byPid(records, 200).descendant_count, 1u);
}

TEST(TreeSynthesis, SaturatesResidentBytesAndSurvivesDeepChains) {
    // Adding the child's 10 bytes to this would wrap round to 4; the total must stop at the
    // maximum instead.
    const uint64_t big = std::numeric_limits<uint64_t>::max() - 5;
    auto records = recordsOf({{1, 0, 0.0, big}, {2, 1, 0.0, 10}});
    synthesizeTreeAndAggregates(records);
    EXPECT_EQ(byPid(records, 1).tree_rss_bytes, std::numeric_limits<uint64_t>::max());

    // Each process is the parent of the next, making a tree 50,000 levels deep, where one
    // recursive call per level could exhaust the stack.
    std::vector<Node> chain;
    for (int32_t pid = 1; pid <= 50000; ++pid) {
        chain.push_back({pid, pid - 1, 0.0, 1});
    }
    records = recordsOf(chain);
    synthesizeTreeAndAggregates(records);
    EXPECT_EQ(records.front().descendant_count, 49999u);
    EXPECT_EQ(records.front().tree_rss_bytes, 50000u);

    std::vector<ProcessRecord> empty;
    synthesizeTreeAndAggregates(empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace quillmoor::native
