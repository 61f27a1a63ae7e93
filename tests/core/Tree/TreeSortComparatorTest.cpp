// Sort modes in both directions: value order, ties by pid, NaN placement and name collation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "../support/ProcessFixtures.h"
#include "PropertySeeds.h"
#include "Tree/TreeSortComparator.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::mapOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows whose compared figure is `value` in the given mode; tree modes read it from the subtree metrics.
ProcessSummary rowWith(TreeSortMode mode, int32_t pid, double value, SubtreeMetricsMap *subtree = nullptr) {
    static const char *const kNames[] = {"a", "b", "c", "d", "e"};
    ProcessSummary r = testing::row(pid, 0, "p");
    const auto whole = static_cast<uint64_t>(value);
    switch (mode) {
    case TreeSortMode::name:
        // The test values 2, 4, 2, 0 give c, E, c, A for pids 1 to 4. A case-sensitive comparison
        // would put both capitals before c and fail.
        r.name = QString::fromLatin1(kNames[whole % 5]);
        if (pid % 2 == 0) {
            r.name = r.name.toUpper();  // case must not matter
        }
        break;
    case TreeSortMode::pid:
        // The pid is already the compared figure, so `value` has no effect in this mode.
        break;
    case TreeSortMode::cpu:
        r.cpuPercent = value;
        break;
    case TreeSortMode::gpu:
        r.gpuPercent = value;
        break;
    case TreeSortMode::rss:
        r.rssBytes = whole;
        break;
    case TreeSortMode::netIn:
        r.network = ProcessNetworkSnapshot{value, 0, 0, 0, 0, 0, false};
        break;
    case TreeSortMode::netOut:
        r.network = ProcessNetworkSnapshot{0, value, 0, 0, 0, 0, false};
        break;
    case TreeSortMode::state:
        r.status = static_cast<ProcessStatus>(whole);
        break;
    case TreeSortMode::started:
        // The start time is part of the identity, so callers must take the identity from the
        // returned row; one built beforehand from the pid would not be found in the map.
        r.identity.startTimeUnixMs = whole;
        break;
    case TreeSortMode::treeCPU:
    case TreeSortMode::treeGPU:
    case TreeSortMode::treeRSS:
    case TreeSortMode::treeNetIn:
    case TreeSortMode::treeNetOut: {
        // Only the figure of the requested mode is filled in, so a comparator that reads the wrong
        // field sees ties and falls back to pid order. Tree modes need a non-null `subtree`,
        // because the entry is written through it.
        SubtreeMetrics m;
        m.treeCPU = mode == TreeSortMode::treeCPU ? value : 0;
        m.treeGPU = mode == TreeSortMode::treeGPU ? value : 0;
        m.treeRSS = mode == TreeSortMode::treeRSS ? whole : 0;
        m.treeNetIn = mode == TreeSortMode::treeNetIn ? value : 0;
        m.treeNetOut = mode == TreeSortMode::treeNetOut ? value : 0;
        (*subtree)[r.identity] = m;
        break;
    }
    }
    return r;
}

// Dropping the start times lets one expected list serve all modes, including the one that changes
// them.
std::vector<int32_t> pidsOf(const IdentityList &list) {
    std::vector<int32_t> pids;
    for (const auto &i : list) {
        pids.push_back(i.pid);
    }
    return pids;
}

std::vector<int32_t> sortedPids(TreeSortMode mode, TreeSortDirection direction, const std::vector<double> &values) {
    SubtreeMetricsMap subtree;
    std::vector<ProcessSummary> rows;
    IdentityList order;
    // Rows go in from the highest pid to the lowest. Ties therefore arrive in the wrong order, and
    // a stable sort that ignored the pid would leave them so and fail the tests.
    for (auto pid = static_cast<int32_t>(values.size()); pid >= 1; --pid) {
        rows.push_back(rowWith(mode, pid, values[static_cast<std::size_t>(pid - 1)], &subtree));
        order.push_back(rows.back().identity);
    }
    return pidsOf(TreeSortComparator(mode, direction, &subtree, nullptr).sorted(order, mapOf(rows)));
}

// Ascending is not descending reversed: pids 1 and 3 both have value 2 and come out as 1, 3 either
// way. A mode added to kAllTreeSortModes also needs its case in rowWith, otherwise its rows all
// tie and come out in plain pid order.
TEST(TreeSortComparator, EveryModeOrdersByItsValueInBothDirectionsWithTiesByAscendingPid) {
    // Values of pids 1..4; pids 1 and 3 tie.
    const std::vector<double> values = {2, 4, 2, 0};
    for (TreeSortMode mode : kAllTreeSortModes) {
        const bool byPid = mode == TreeSortMode::pid;
        EXPECT_EQ(sortedPids(mode, TreeSortDirection::descending, values),
                  byPid ? (std::vector<int32_t>{4, 3, 2, 1}) : (std::vector<int32_t>{2, 1, 3, 4}))
            << rawValue(mode);
        EXPECT_EQ(sortedPids(mode, TreeSortDirection::ascending, values),
                  byPid ? (std::vector<int32_t>{1, 2, 3, 4}) : (std::vector<int32_t>{4, 1, 3, 2}))
            << rawValue(mode);
    }
}

// NaN goes last in both directions, so the direction must not simply flip the result of the
// comparison. With NaN, 9, NaN, 1 the numbers come out as 9, 1 or 1, 9, and pids 1 and 3 follow in
// either case, ordered between themselves by pid.
TEST(TreeSortComparator, NaNRanksLastAndSignedZerosTie) {
    struct Case {
        TreeSortMode mode;
        TreeSortDirection direction;
        std::vector<double> values;
        std::vector<int32_t> expected;
    };
    const auto asc = TreeSortDirection::ascending;
    const auto desc = TreeSortDirection::descending;
    const std::vector<Case> cases = {
        {TreeSortMode::cpu, desc, {kNaN, 9, kNaN, 1}, {2, 4, 1, 3}},
        {TreeSortMode::cpu, asc, {kNaN, 9, kNaN, 1}, {4, 2, 1, 3}},
        {TreeSortMode::treeGPU, desc, {1, kNaN, 3, 2}, {3, 4, 1, 2}},
        {TreeSortMode::netIn, asc, {kNaN, 0, 5, 0}, {2, 4, 3, 1}},
        {TreeSortMode::cpu, desc, {0.0, -0.0, 1, 1}, {3, 4, 1, 2}},
        {TreeSortMode::rss, desc, {1e12, 5, 1e12, 0}, {1, 3, 2, 4}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sortedPids(c.mode, c.direction, c.values), c.expected) << rawValue(c.mode) << " "
                                                                         << rawValue(c.direction);
    }
}

TEST(TreeSortComparator, TreeModesUseSubtreeMetricsAndFallBackToOwnFigures) {
    const auto a = rowWith(TreeSortMode::cpu, 1, 50);
    const auto b = rowWith(TreeSortMode::cpu, 2, 10);
    // Only b has a subtree figure, so its 80 is compared with a's own 50 and wins despite b's own
    // 10. With the empty map further down, 50 against 10 turns the order round.
    const SubtreeMetricsMap subtree = {{b.identity, SubtreeMetrics{80, 0, 0, 0, 0, 3}}};
    const TreeSortComparator cmp(TreeSortMode::treeCPU, TreeSortDirection::descending, &subtree, nullptr);
    EXPECT_TRUE(cmp(b, a));
    EXPECT_FALSE(cmp(a, b));
    const SubtreeMetricsMap none;
    const TreeSortComparator own(TreeSortMode::treeCPU, TreeSortDirection::descending, &none, nullptr);
    EXPECT_TRUE(own(a, b));

    // Network tree modes: subtree figure, else the stored own rate, else 0.
    const NetworkMetricsMap network = {{a.identity, ProcessNetworkMetrics{70, 0, 0, 0, false}}};
    // Row a has no subtree figure but a stored rate of 70; b has neither and counts as 0.
    const TreeSortComparator net(TreeSortMode::treeNetIn, TreeSortDirection::descending, &none, &network);
    EXPECT_TRUE(net(a, b));
}

TEST(TreeSortComparator, NamesCompareWithoutRegardToCaseAndEqualNamesTieByPid) {
    std::vector<ProcessSummary> rows = {testing::row(3, 0, "ABD"), testing::row(1, 0, "abc"),
                                        testing::row(2, 0, "Abc"), testing::row(4, 0, "b")};
    // By character code the order would be ABD, Abc, abc, b. Ignoring case puts both spellings of
    // abc first, and they tie, so pid 1 stays ahead of pid 2 even when descending.
    IdentityList order = {id(3), id(1), id(2), id(4)};
    const auto map = mapOf(rows);
    EXPECT_EQ(pidsOf(TreeSortComparator(TreeSortMode::name, TreeSortDirection::ascending, nullptr, nullptr)
                         .sorted(order, map)),
              (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(pidsOf(TreeSortComparator(TreeSortMode::name, TreeSortDirection::descending, nullptr, nullptr)
                         .sorted(order, map)),
              (std::vector<int32_t>{4, 3, 1, 2}));
}

TEST(TreeSortComparator, NamesFollowTheUsersLocaleCollation) {
    // The default locale is shared by the whole process, so it is saved here and put back at the
    // end. The checks in between are EXPECT, not ASSERT: a failed ASSERT would return early and
    // leave the last locale set for later tests.
    const QLocale previous;
    const std::vector<ProcessSummary> rows = {testing::row(3, 0, "ABD"), testing::row(1, 0, "abc"),
                                              testing::row(2, 0, "\u00c4pfel"), testing::row(4, 0, "b")};
    for (const char *name : {"en_US", "de_DE", "C"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        // The comparator is built after the default locale changes, inside the loop, so that each
        // pass collates by the locale under test.
        const auto sorted = TreeSortComparator(TreeSortMode::name, TreeSortDirection::ascending, nullptr, nullptr)
                                .sorted({id(3), id(1), id(2), id(4)}, mapOf(rows));
        EXPECT_EQ(sorted[0], id(1)) << name;  // abc before ABD whatever the case
        EXPECT_EQ(sorted[1], id(3)) << name;
        // In the C locale the test leaves the order of Ä and b open.
        if (QString::fromLatin1(name) != QStringLiteral("C")) {
            EXPECT_EQ(sorted[2], id(2)) << name;  // Ä sorts with A, before b
        }
    }
    QLocale::setDefault(previous);
}

// The first breach of a strict weak ordering among the rows, or nothing.
std::optional<std::string> strictWeakOrderingBreach(const TreeSortComparator &cmp, const std::vector<ProcessSummary> &rows) {
    const auto pair = [](const ProcessSummary &a, const ProcessSummary &b) {
        return " (pids " + std::to_string(a.identity.pid) + ", " + std::to_string(b.identity.pid) + ")";
    };
    // Sorting algorithms such as std::sort have undefined behaviour if the comparator breaks any
    // of these rules. All triples are tried, which is cubic in the number of rows, so keep the
    // input small.
    for (const auto &a : rows) {
        if (cmp(a, a)) return "irreflexivity" + pair(a, a);
        for (const auto &b : rows) {
            if (cmp(a, b) && cmp(b, a)) return "asymmetry" + pair(a, b);
            for (const auto &c : rows) {
                if (cmp(a, b) && cmp(b, c) && !cmp(a, c)) return "transitivity" + pair(a, c);
                // Two rows are equivalent when neither goes before the other. Plain < on doubles
                // breaks the last rule: NaN is equivalent to both 1 and 2, yet 1 goes before 2.
                const bool abEquivalent = !cmp(a, b) && !cmp(b, a);
                const bool bcEquivalent = !cmp(b, c) && !cmp(c, b);
                if (abEquivalent && bcEquivalent && (cmp(a, c) || cmp(c, a))) {
                    return "transitivity of equivalence" + pair(a, c);
                }
            }
        }
    }
    return std::nullopt;
}

// Seeds that once failed; they run first.
const std::vector<uint32_t> kOrderingRegressionSeeds{};

TEST(TreeSortComparator, IsAStrictWeakOrderingWithNaNInEveryMetricMode) {
    for (uint32_t seed : quillmoor::testing::propertySeeds(kOrderingRegressionSeeds, 0, 20)) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(0, 4);
        // The value 1.0 is listed twice to make ties more frequent, and the two zeros must tie
        // although their signs differ.
        const double values[] = {kNaN, 0.0, 1.0, 1.0, -0.0};
        std::vector<ProcessSummary> rows;
        for (int32_t pid = 1; pid <= 12; ++pid) {
            // Twelve rows share the pids 0 to 4, so the tie-break by pid can itself end in a tie.
            // The start time keeps the identities distinct.
            ProcessSummary r = testing::row(pid % 5, 0, "p", values[pick(random)], 0, static_cast<uint64_t>(pid));
            r.gpuPercent = values[pick(random)];
            rows.push_back(r);
        }
        // No subtree map is passed, so treeCPU also has to cope with a null pointer.
        for (TreeSortMode mode : {TreeSortMode::cpu, TreeSortMode::gpu, TreeSortMode::treeCPU}) {
            for (auto direction : {TreeSortDirection::ascending, TreeSortDirection::descending}) {
                if (auto breach = strictWeakOrderingBreach(TreeSortComparator(mode, direction, nullptr, nullptr), rows)) {
                    // The failure is not fatal, so the remaining modes and seeds still run and
                    // report.
                    ADD_FAILURE() << "seed " << seed << ", " << rawValue(mode) << " " << rawValue(direction) << ": "
                                  << *breach << " (add the seed to kOrderingRegressionSeeds)";
                }
            }
        }
    }
}

TEST(TreeSortComparator, RowsWithoutSummaryKeepTheirPlaces) {
    const auto map = mapOf({rowWith(TreeSortMode::cpu, 1, 1), rowWith(TreeSortMode::cpu, 2, 2),
                            rowWith(TreeSortMode::cpu, 3, 3)});
    // Id 99 has no row in the map and stays at index 1. The other three are sorted among
    // themselves to 3, 2, 1 and fill the free places 0, 2 and 3.
    const IdentityList order = {id(1), id(99), id(2), id(3)};
    EXPECT_EQ(pidsOf(TreeSortComparator(TreeSortMode::cpu, TreeSortDirection::descending, nullptr, nullptr)
                         .sorted(order, map)),
              (std::vector<int32_t>{3, 99, 2, 1}));
}

}  // namespace
}  // namespace quillmoor::core
