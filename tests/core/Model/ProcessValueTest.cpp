// Equality, hashing, raw values and construction defaults of the process value types.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Model/ProcessMetricHistory.h"
#include "Model/ProcessMutation.h"
#include "Model/ProcessSummary.h"
#include "Model/TreeSortMode.h"

namespace quillmoor::core {
namespace {

// Leaves the tree figures unset, so `make` has to derive them. Each call builds a new value.
ProcessSummary base() {
    return ProcessSummary::make({.identity = {42, 1000}, .ppid = 1, .cpuPercent = 1.0, .rssBytes = 4096,
                                 .name = QStringLiteral("a")});
}

TEST(ProcessSummaryValue, AbsentTreeFiguresTakeTheOwnFigures) {
    EXPECT_EQ(base().treeRSSBytes, 4096u);
    EXPECT_EQ(base().treeCPUPercent, 1.0);
    // A given zero is kept: `make` tells an absent tree figure from one that is 0, so testing for
    // zero instead of absence would turn this into 4096.
    const auto explicitZero =
        ProcessSummary::make({.identity = {42, 1000}, .rssBytes = 4096, .treeRSSBytes = 0});
    EXPECT_EQ(explicitZero.treeRSSBytes, 0u);
}

TEST(ProcessSummaryValue, EqualityComparesAllFieldsWhileHashUsesTheIdentity) {
    ProcessSummary other = base();
    other.cpuPercent = 2.0;
    EXPECT_NE(base(), other);
    // The hash covers only the identity while equality covers more, which is still consistent:
    // equal rows have equal identities and therefore equal hashes. Rows with different figures may
    // share a hash.
    EXPECT_EQ(std::hash<ProcessSummary>{}(base()), std::hash<ProcessSummary>{}(other));

    ProcessSummary nan = base();
    nan.cpuPercent = std::nan("");
    const ProcessSummary copy = nan;
    // NaN is unequal to itself, so even an exact copy compares as different. Code that looks for
    // changes by equality sees such a row as changed each time.
    EXPECT_NE(nan, copy);

    ProcessSummary negativeZero = base();
    negativeZero.gpuPercent = -0.0;
    // Negative zero equals zero in floating point, although the bits differ; comparing raw memory
    // would get this case and the NaN case wrong.
    EXPECT_EQ(negativeZero, base());
}

TEST(ProcessSummaryValue, IdentitiesDifferByStartTime) {
    // A pid can be used again by the system, so the start time is what separates two processes
    // with the same number.
    EXPECT_NE((ProcessIdentity{5, 1}), (ProcessIdentity{5, 2}));
    EXPECT_EQ(std::hash<ProcessIdentity>{}({5, 1}), std::hash<ProcessIdentity>{}({5, 1}));
    const ProcessNetworkSnapshot a{1, 2, 3, 4, 5, 6, false};
    ProcessNetworkSnapshot b = a;
    b.approximate = true;
    EXPECT_NE(a, b);
}

TEST(ProcessEnumerations, RawValuesConvertOnlyForKnownCases) {
    // 0 and 6 lie outside the known kinds, the highest of which is `statusChanged` with 5. A raw
    // number without a case gives an empty result and not an invalid enum value.
    EXPECT_FALSE(processMutationKindFromRaw(0));
    EXPECT_FALSE(processMutationKindFromRaw(6));
    EXPECT_EQ(processMutationKindFromRaw(3), ProcessMutationKind::metricUpdated);
    EXPECT_EQ(rawValue(ProcessMutationKind::statusChanged), 5u);

    EXPECT_EQ(processStatusFromRaw(4), ProcessStatus::unknown);
    EXPECT_FALSE(processStatusFromRaw(5));
    EXPECT_STREQ(displayName(ProcessStatus::zombie), "zombie");

    EXPECT_EQ(treeSortModeFromRaw("treeNetOut"), TreeSortMode::treeNetOut);
    EXPECT_FALSE(treeSortModeFromRaw("TreeNetOut"));
    EXPECT_EQ(defaultSortDirection(TreeSortMode::gpu), TreeSortDirection::descending);
    EXPECT_EQ(defaultSortDirection(TreeSortMode::started), TreeSortDirection::ascending);
    // Asserted, because the checks below index into the list.
    ASSERT_EQ(kAllTreeSortModes.size(), 14u);
    EXPECT_EQ(kAllTreeSortModes[0], TreeSortMode::name);
    EXPECT_EQ(kAllTreeSortModes[2], TreeSortMode::cpu);
    // Takes every mode through its raw text and through JSON, so a mode missing from either
    // conversion is found here.
    for (TreeSortMode mode : kAllTreeSortModes) {
        EXPECT_EQ(treeSortModeFromRaw(rawValue(mode)), mode);
        const auto back = decodeJson<TreeSortMode>(*encodeJson(mode).value);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back.value, mode);
    }
    EXPECT_FALSE(decodeJson<TreeSortDirection>(nlohmann::json("Ascending")));
    EXPECT_EQ(*decodeJson<TreeSortDirection>(nlohmann::json("descending")).value, TreeSortDirection::descending);
}

TEST(ProcessMetricHistory, KeepsTheLastSixtySamples) {
    // Number of samples before and after one append. From 60 on the length no longer grows, and a
    // history that is already too long is cut: 100 samples become 60.
    struct Case {
        std::size_t before;
        std::size_t after;
    };
    for (const Case c : {Case{0, 1}, Case{59, 60}, Case{60, 60}, Case{100, 60}}) {
        std::vector<double> history;
        for (std::size_t i = 0; i < c.before; ++i) {
            history.push_back(static_cast<double>(i));
        }
        const auto result = ProcessMetricHistory::append(7.0, history);
        ASSERT_EQ(result.size(), c.after) << c.before;
        EXPECT_EQ(result.back(), 7.0);
        // With 100 samples numbered 0 to 99, the last 59 start at 41, and 41 is 100 - 59.
        if (c.before >= 60) {
            // The last 59 samples survive in order.
            EXPECT_EQ(result.front(), static_cast<double>(c.before - 59));
        }
    }
    // Neither NaN nor a negative sample is filtered or clamped.
    const auto withNaN = ProcessMetricHistory::append(std::nan(""), {-1.0});
    EXPECT_EQ(withNaN[0], -1.0);
    EXPECT_TRUE(std::isnan(withNaN[1]));
}

// The store's ring reads back as the vector rule keeps the same samples, across every wrap of the ring.
TEST(ProcessMetricHistory, RingMatchesTheVectorRule) {
    // The counts lie around the capacity of 60 and its multiples, where an index error in the ring
    // would show; 250 goes past four full rounds.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{59}, std::size_t{60},
                                    std::size_t{61}, std::size_t{119}, std::size_t{120}, std::size_t{250}}) {
        ProcessMetricHistory::Ring ring;
        std::vector<double> expected;
        for (std::size_t i = 0; i < count; ++i) {
            const double sample = static_cast<double>(i) * 0.5;  // exact at single precision
            ring.append(sample);
            // `append` takes the old history and returns the new one, so the vector is moved in
            // and assigned back.
            expected = ProcessMetricHistory::append(sample, std::move(expected));
        }
        EXPECT_EQ(ring.values(), expected) << count;
        EXPECT_EQ(ring.size(), expected.size()) << count;
        EXPECT_EQ(ring.empty(), expected.empty()) << count;
        // `back()` is compared only when there is a sample to return.
        if (!expected.empty()) {
            EXPECT_EQ(ring.back(), expected.back()) << count;
        }
    }
    // Idle stretches, bursts and gaps: read back as the vector rule keeps them at every step, a copy keeps
    // its own samples, and only a ring whose last full capacity differs holds the ring.
    struct Pattern {
        const char *what;
        std::function<double(std::size_t)> sample;
        std::size_t count;
        // Expected storage at the end. A ring whose last 60 samples are all alike needs no
        // separate storage for them.
        bool holdsRingAtEnd;
    };
    const double gap = std::nan("");
    // The two burst patterns differ only in length. After 150 samples the last 60 are numbers 90
    // to 149 and still include the burst at 100; after 161 they are 101 to 160 and no longer do.
    // The pattern of 45 samples is below the capacity but already holds two levels. NaN counts as
    // equal to NaN for this purpose, so gaps throughout need no ring.
    const std::vector<Pattern> patterns = {
        {"idle throughout", [](std::size_t) { return 3.0; }, 250, false},
        {"one burst, then idle for less than a ring", [](std::size_t i) { return i == 100 ? 9.0 : 3.0; }, 150, true},
        {"one burst, then idle for a whole ring", [](std::size_t i) { return i == 100 ? 9.0 : 3.0; }, 161, false},
        {"busy", [](std::size_t i) { return static_cast<double>(i % 7); }, 130, true},
        {"idle, then a new level", [](std::size_t i) { return i < 30 ? 1.0 : 2.0; }, 45, true},
        {"gaps throughout", [gap](std::size_t) { return gap; }, 70, false},
    };
    // Plain vector equality would fail on gaps, because NaN never equals NaN; here two gaps in the
    // same place count as the same sample.
    const auto sameSamples = [](const std::vector<double> &a, const std::vector<double> &b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
        }
        return true;
    };
    for (const Pattern &p : patterns) {
        ProcessMetricHistory::Ring ring;
        std::vector<double> expected;
        for (std::size_t i = 0; i < p.count; ++i) {
            ring.append(p.sample(i));
            expected = ProcessMetricHistory::append(p.sample(i), std::move(expected));
            // Compared after each sample, so the changes between the two ways of storing are
            // checked at the step where they happen.
            ASSERT_TRUE(sameSamples(ring.values(), expected)) << p.what << " after " << i + 1;
            // The NaN state is compared first and the number only when there is one, again because
            // NaN cannot be compared directly.
            ASSERT_EQ(std::isnan(ring.back()), std::isnan(expected.back())) << p.what;
            if (!std::isnan(expected.back())) {
                ASSERT_EQ(ring.back(), expected.back()) << p.what;
            }
        }
        EXPECT_EQ(ring.holdsRing(), p.holdsRingAtEnd) << p.what;
        ProcessMetricHistory::Ring copy = ring;
        // Changes the original after copying: if the two shared their storage, 42 would appear in
        // the copy as well.
        ring.append(42.0);
        EXPECT_TRUE(sameSamples(copy.values(), expected)) << p.what;
        // Assigns over a ring that already has contents. After an idle pattern the source has just
        // received a differing sample, while the target still holds only equal ones.
        copy = ring;
        EXPECT_TRUE(sameSamples(copy.values(), ring.values())) << p.what;
    }
    // Built from more samples than it holds, it keeps the newest.
    std::vector<double> many;
    for (int i = 0; i < 70; ++i) many.push_back(i);
    const ProcessMetricHistory::Ring fromMany(many);
    // Of the 70 samples 0 to 69 the first ten are dropped, leaving 10 to 69.
    EXPECT_EQ(fromMany.values(), std::vector<double>(many.begin() + 10, many.end()));
    // A gap in the data (NaN) survives the narrowing.
    ProcessMetricHistory::Ring withGap{1.0};
    withGap.append(std::nan(""));
    EXPECT_TRUE(std::isnan(withGap.back()));
}

}  // namespace
}  // namespace quillmoor::core
