// Parent resolution, loop cutting, children maps and subtree sums.
#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

#include "../support/ProcessFixtures.h"
#include "PropertySeeds.h"
#include "Tree/SubtreeAggregation.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::mapOf;
using testing::row;

TEST(TreeStructure, CycleSafeParentsHandleOrphansSelfParentsAndLoops) {
    struct Case {
        const char *what;
        std::vector<ProcessSummary> rows;
        std::vector<std::pair<int32_t, int32_t>> expected;  // pid → parent pid
    };
    const std::vector<Case> cases = {
        {"pid 1 never has a parent", {row(1, 5), row(5, 1)}, {{1, 0}, {5, 1}}},
        {"self parent under pid 1", {row(1, 0), row(7, 7)}, {{1, 0}, {7, 1}}},
        {"self parent without pid 1 is a root", {row(7, 7), row(8, 7)}, {{7, 0}, {8, 7}}},
        {"orphan under pid 1", {row(1, 0), row(9, 4242)}, {{1, 0}, {9, 1}}},
        {"orphan without pid 1 is a root", {row(9, 4242)}, {{9, 0}}},
        {"a child of pid 0 is a root beside pid 1", {row(1, 0), row(2, 0), row(3, 2)}, {{1, 0}, {2, 0}, {3, 2}}},
        {"mutual parents move under pid 1", {row(1, 0), row(5, 6), row(6, 5), row(8, 5)},
         {{1, 0}, {5, 1}, {6, 1}, {8, 1}}},
        {"mutual parents become roots without pid 1", {row(5, 6), row(6, 5)}, {{5, 0}, {6, 0}}},
        {"a loop through a negative pid (a document's) is cut as well", {row(-1, 5), row(5, -1)}, {{-1, 0}, {5, 0}}},
        {"a real chain keeps its parents", {row(1, 0), row(2, 1), row(3, 2), row(4, 3)},
         {{1, 0}, {2, 1}, {3, 2}, {4, 3}}},
    };
    for (const auto &c : cases) {
        const auto parents = TreeStructure::cycleSafeParentPids(mapOf(c.rows));
        ASSERT_EQ(parents.size(), c.expected.size()) << c.what;
        for (const auto &[pid, parent] : c.expected) {
            EXPECT_EQ(parents.at(id(pid)), parent) << c.what << " pid " << pid;
        }
    }
}

// An older holder of a reused pid whose parents lead back to that pid loops, whichever row the map
// yields first; a walk that stops early at a row already known to be loop-free must not hide that.
TEST(TreeStructure, OlderHolderOfAReusedPidLoopsInEveryMapOrder) {
    int variantsWithParentFirst = 0;
    for (int32_t parentPid = 200; parentPid < 240; ++parentPid) {
        const ProcessIdentity older = id(100, 1000);
        const ProcessIdentity parent = id(parentPid, 1000);
        const auto map = mapOf({row(1, 0), row(100, 1, "newer", 0, 0, 2000), row(100, parentPid, "older", 0, 0, 1000),
                                row(parentPid, 100, "parent", 0, 0, 1000)});
        for (const auto &entry : map) {
            if (entry.first == parent) ++variantsWithParentFirst;
            if (entry.first == parent || entry.first == older) break;
        }
        const auto parents = TreeStructure::cycleSafeParentPids(map);
        EXPECT_EQ(parents.at(older), 1) << "parent pid " << parentPid;
        EXPECT_EQ(parents.at(parent), 100) << "parent pid " << parentPid;
        EXPECT_EQ(parents.at(id(100, 2000)), 1) << "parent pid " << parentPid;
    }
    // The case that once went wrong needs the parent's row met before the older holder's.
    EXPECT_GT(variantsWithParentFirst, 0);
}

// The loop cutting as a plain walk per row, with a set of the pids passed: slow, and plainly right.
ParentPidByIdentity walkedParents(const ProcessMap &map) {
    PidSet active;
    for (const auto &entry : map) active.insert(entry.first.pid);
    const auto holders = TreeStructure::identityByPid(map);
    ParentPidByIdentity parents;
    for (const auto &[identity, summary] : map) {
        const int32_t own = TreeStructure::resolvedParentPid(summary, active);
        int32_t parent = own;
        std::unordered_set<int32_t> visited{identity.pid};
        for (int32_t p = own; p > 0;) {
            if (!visited.insert(p).second) {
                parent = TreeStructure::fallbackParentPid(summary, active);
                break;
            }
            const auto holder = holders.find(p);
            if (holder == holders.end()) break;
            p = TreeStructure::resolvedParentPid(map.at(holder->second), active);
        }
        parents.emplace(identity, parent);
    }
    return parents;
}

// Seeds that once failed; they run first.
const std::vector<uint32_t> kCycleSafeRegressionSeeds{};

TEST(TreeStructure, CycleSafeParentsMatchAPlainWalkOnRandomSmallTrees) {
    constexpr int kTreesPerSeed = 20;
    for (uint32_t seed : quillmoor::testing::propertySeeds(kCycleSafeRegressionSeeds, 0, 100)) {
        std::mt19937 random(seed);
        for (int round = 0; round < kTreesPerSeed; ++round) {
            std::vector<ProcessSummary> rows;
            const int count = 1 + static_cast<int>(random() % 24);
            const int32_t pids = 2 + static_cast<int32_t>(random() % 20);
            for (int i = 0; i < count; ++i) {
                // Few pids and two start times: self parents, loops, orphans and reused pids all come up.
                const auto pid = static_cast<int32_t>(1 + random() % static_cast<uint32_t>(pids));
                const auto ppid = static_cast<int32_t>(random() % static_cast<uint32_t>(pids + 2));
                rows.push_back(row(pid, ppid, "r", 0, 0, 1000 * (1 + random() % 2)));
            }
            const ProcessMap map = mapOf(rows);
            if (TreeStructure::cycleSafeParentPids(map) != walkedParents(map)) {
                ADD_FAILURE() << "seed " << seed << " round " << round
                              << ": the parents differ from a plain walk (add the seed to kCycleSafeRegressionSeeds)";
                break;
            }
        }
    }
}

// Large trees of one shape each; pid 1 (when present) is the only row outside the shape.
struct TreeShape {
    const char *what;
    std::vector<ProcessSummary> rows;
    std::unordered_map<ProcessIdentity, int32_t> parents;  // the parent each row must get
};

TreeShape shaped(const char *what, int32_t n, bool withInit) {
    TreeShape shape{what, {}, {}};
    const int32_t cut = withInit ? 1 : 0;  // where a row that meets a loop goes
    if (withInit) {
        shape.rows.push_back(row(1, 0));
        shape.parents[id(1)] = 0;
    }
    const auto add = [&](int32_t pid, int32_t ppid, int32_t expected, uint64_t start = 1000) {
        shape.rows.push_back(row(pid, ppid, "s", 0, 0, start));
        shape.parents[id(pid, start)] = expected;
    };
    const std::string kind = what;
    if (kind == "self parents") {
        for (int32_t pid = 2; pid < n + 2; ++pid) add(pid, pid, cut);
    } else if (kind == "two-row loops") {
        for (int32_t pid = 2; pid + 1 < n + 2; pid += 2) {
            add(pid, pid + 1, cut);
            add(pid + 1, pid, cut);
        }
    } else if (kind == "one loop") {
        for (int32_t pid = 2; pid < n + 2; ++pid) add(pid, pid + 1 < n + 2 ? pid + 1 : 2, cut);
    } else if (kind == "loop with tails") {
        // A loop of half the rows; chains of ten rows lead into it, each from a row of the loop.
        const int32_t loop = n / 2;
        for (int32_t pid = 2; pid < loop + 2; ++pid) add(pid, pid + 1 < loop + 2 ? pid + 1 : 2, cut);
        for (int32_t pid = loop + 2; pid < n + 2; ++pid) {
            const bool headOfTail = (pid - loop - 2) % 10 == 0;
            add(pid, headOfTail ? 2 + (pid % loop) : pid - 1, cut);
        }
    } else if (kind == "forest of loops") {
        // Loops of 1 to 7 rows, each with one row hanging under it, beside a real chain from pid 1 or a root.
        // A loop of one row is a self parent, which hangs where an orphan would: its child keeps it.
        int32_t pid = 2;
        for (int32_t size = 1; pid + size + 1 < n / 2 + 2; size = size % 7 + 1) {
            for (int32_t i = 0; i < size; ++i) add(pid + i, pid + (i + 1) % size, cut);
            add(pid + size, pid, size == 1 ? pid : cut);
            pid += size + 1;
        }
        add(pid, withInit ? 1 : 0, withInit ? 1 : 0);
        for (++pid; pid < n + 2; ++pid) add(pid, pid - 1, pid - 1);
    } else if (kind == "chain") {
        add(2, withInit ? 1 : 0, withInit ? 1 : 0);
        for (int32_t pid = 3; pid < n + 2; ++pid) add(pid, pid - 1, pid - 1);
    } else if (kind == "reused pids") {
        // The newer holders form a chain; an older holder whose parents lead back to its own pid loops,
        // one whose parents lead elsewhere keeps its parent.
        add(2, withInit ? 1 : 0, withInit ? 1 : 0, 2000);
        for (int32_t pid = 3; pid < n / 2 + 2; ++pid) add(pid, pid - 1, pid - 1, 2000);
        for (int32_t pid = 2; pid < n / 2 + 2; ++pid) {
            const int32_t above = pid + 5;
            if (pid % 2 == 0 && above < n / 2 + 2) {
                add(pid, above, cut, 1000);
            } else {
                add(pid, pid > 4 ? pid - 3 : 2, pid > 4 ? pid - 3 : 2, 1000);
            }
        }
    }
    return shape;
}

TEST(TreeStructure, CycleSafeParentsCutLongLoopsAndKeepLongChains) {
    const std::vector<const char *> kinds = {"self parents", "two-row loops", "one loop",     "loop with tails",
                                             "forest of loops", "chain",     "reused pids"};
    for (const int32_t n : {40, 300, 10'000, 90'000}) {
        for (const char *kind : kinds) {
            for (const bool withInit : {true, false}) {
                const TreeShape shape = shaped(kind, n, withInit);
                const ProcessMap map = mapOf(shape.rows);
                ASSERT_EQ(map.size(), shape.rows.size()) << kind;
                const auto parents = TreeStructure::cycleSafeParentPids(map);
                std::size_t wrong = 0;
                for (const auto &[identity, expected] : shape.parents) {
                    if (parents.at(identity) != expected && ++wrong <= 3) {
                        ADD_FAILURE() << kind << " of " << n << (withInit ? " under pid 1" : " without pid 1") << ": "
                                      << identity.pid << "@" << identity.startTimeUnixMs << " got "
                                      << parents.at(identity) << ", not " << expected;
                    }
                }
                EXPECT_EQ(wrong, 0u) << kind << " of " << n;
                if (n <= 300) {
                    EXPECT_EQ(parents, walkedParents(map)) << kind << " of " << n;
                }
            }
        }
    }
}

TEST(TreeStructure, ChildrenListsAreDeterministicAndOrderedOnRequest) {
    const auto map = mapOf({row(1, 0), row(30, 1), row(10, 1), row(20, 1), row(11, 10)});
    const auto unsorted = TreeStructure::buildUnsortedChildren(map);
    EXPECT_EQ(unsorted.at(0), (IdentityList{id(1)}));
    EXPECT_EQ(unsorted.at(1), (IdentityList{id(10), id(20), id(30)}));
    EXPECT_EQ(unsorted.at(10), (IdentityList{id(11)}));

    const IdentityList presentation = {id(30), id(1), id(10)};
    const auto ordered = TreeStructure::buildChildren(map, [&](const IdentityList &list) {
        return TreeStructure::sortIdentitiesByPresentationOrder(list, presentation);
    });
    // Unknown identities follow the known ones in their incoming order.
    EXPECT_EQ(ordered.at(1), (IdentityList{id(30), id(10), id(20)}));
    EXPECT_EQ(TreeStructure::sortIdentitiesByPresentationOrder({id(2), id(1)}, {}), (IdentityList{id(2), id(1)}));
    // A repeated identity in the order does not stop anything.
    EXPECT_EQ(TreeStructure::sortIdentitiesByPresentationOrder({id(2), id(1)}, {id(1), id(2), id(1)}),
              (IdentityList{id(1), id(2)}));
}

TEST(SubtreeAggregation, SumsRowsWithoutTotalsAndKeepsEngineTotals) {
    // 1 → {2 → {3}, 4}; row 4 carries engine totals that must be kept.
    ProcessSummary r4 = row(4, 1, "agg", 1.0, 100);
    r4.treeCPUPercent = 50.0;
    r4.treeRSSBytes = 5000;
    r4.descendantCount = 7;
    const auto map = mapOf({row(1, 0, "a", 1.0, 10), row(2, 1, "b", 2.0, 20), row(3, 2, "c", 4.0, 40), r4});
    const NetworkMetricsMap network = {{id(3), {30, 3, 0, 0, false}}};
    const auto metrics = SubtreeAggregation::subtreeMetrics(map, network, {});
    EXPECT_EQ(metrics.at(id(3)), (SubtreeMetrics{4.0, 0, 40, 30, 3, 0}));
    EXPECT_EQ(metrics.at(id(2)), (SubtreeMetrics{6.0, 0, 60, 30, 3, 1}));
    EXPECT_EQ(metrics.at(id(4)), (SubtreeMetrics{50.0, 0, 5000, 0, 0, 7}));
    EXPECT_EQ(metrics.at(id(1)), (SubtreeMetrics{57.0, 0, 5070, 30, 3, 10}));

    // Stored subtree rates replace the children's network sums.
    const TreeNetworkRatesMap stored = {{id(1), {999, 9}}};
    EXPECT_EQ(SubtreeAggregation::subtreeMetrics(map, network, stored).at(id(1)).treeNetIn, 999);

    const auto rates = SubtreeAggregation::computeTreeNetworkRates(map, network);
    EXPECT_EQ(rates.at(id(1)), (TreeNetworkRates{30, 3}));
    EXPECT_EQ(rates.at(id(4)), (TreeNetworkRates{0, 0}));
}

TEST(SubtreeAggregation, TerminatesOnChildrenMapsWithLoopsAndDeepChains) {
    // Two pids each held by two identities can make the parent walk miss a loop.
    const auto map = mapOf({row(5, 6, "a", 1, 1, 100), row(5, 0, "b", 1, 1, 200), row(6, 5, "c", 1, 1, 100),
                            row(6, 0, "d", 1, 1, 200)});
    const auto metrics = SubtreeAggregation::subtreeMetrics(map, {}, {});
    EXPECT_EQ(metrics.size(), 4u);
    const auto children = TreeStructure::buildUnsortedChildren(map);
    EXPECT_TRUE(SubtreeAggregation::subtreeIdentities(id(5, 100), children, map));

    std::vector<ProcessSummary> chain = {row(1, 0)};
    for (int32_t pid = 2; pid <= 20000; ++pid) {
        chain.push_back(row(pid, pid - 1, "c", 1.0, 1));
    }
    const auto deep = SubtreeAggregation::subtreeMetrics(mapOf(chain), {}, {});
    EXPECT_EQ(deep.at(id(1)).descendantCount, 19999);
}

TEST(SubtreeAggregation, SubtreeIdentitiesOfMissingRootsLeavesAndBranches) {
    const auto map = mapOf({row(1, 0), row(2, 1), row(3, 2), row(4, 1)});
    const auto children = TreeStructure::buildUnsortedChildren(map);
    EXPECT_FALSE(SubtreeAggregation::subtreeIdentities(id(99), children, map));
    EXPECT_EQ(*SubtreeAggregation::subtreeIdentities(id(3), children, map), (IdentitySet{id(3)}));
    EXPECT_EQ(*SubtreeAggregation::subtreeIdentities(id(2), children, map), (IdentitySet{id(2), id(3)}));
    // A children map with a loop still ends.
    const ChildrenByPid looped = {{1, {id(2)}}, {2, {id(1)}}};
    EXPECT_EQ(*SubtreeAggregation::subtreeIdentities(id(1), looped, map), (IdentitySet{id(1), id(2)}));
}

}  // namespace
}  // namespace quillmoor::core
