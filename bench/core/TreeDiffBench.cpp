// The tree diff between two 2,000-row display trees that differ by 1 % (spawns, exits and reorders), and
// between two 8,000-row trees where one shell has 7,000 children and one more is spawned or twenty swap places.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Diff/TreeDiffEngine.h"
#include "DisplayTreeFixtures.h"

using namespace quillmoor::core;
using quillmoor::core::testing::forest;
using Row = quillmoor::core::testing::ForestRow;

namespace {

// A machine-like shape: one init, a few service managers with many children, and shallow user trees.
std::vector<Row> machine(int count, std::mt19937 &random) {
    std::vector<Row> rows{{{1, 100}, std::nullopt}};
    for (int pid = 2; rows.size() < static_cast<size_t>(count); ++pid) {
        const size_t parentIndex = random() % 4 == 0 ? 0 : random() % rows.size();
        rows.push_back({{pid, 100u + static_cast<uint64_t>(pid)}, rows[parentIndex].identity});
    }
    return rows;
}

// 1 % churn: a third of the changes end a leaf, a third start a process, a third swap two siblings.
std::vector<Row> churned(std::vector<Row> rows, int changes, std::mt19937 &random) {
    int32_t nextPid = 100000;
    for (int c = 0; c < changes; ++c) {
        switch (c % 3) {
        case 0: {
            const size_t victim = 1 + random() % (rows.size() - 1);
            const ProcessIdentity ended = rows[victim].identity;
            const bool hasChildren = std::any_of(rows.begin(), rows.end(), [&](const Row &r) { return r.parent == ended; });
            if (!hasChildren) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(victim));
            break;
        }
        case 1:
            rows.push_back({{nextPid, 1}, rows[random() % rows.size()].identity});
            ++nextPid;
            break;
        default: {
            const size_t a = 1 + random() % (rows.size() - 1);
            for (size_t b = a + 1; b < rows.size(); ++b) {
                if (rows[b].parent == rows[a].parent) {
                    std::swap(rows[a], rows[b]);
                    break;
                }
            }
            break;
        }
        }
    }
    return rows;
}

// Times the diff with every row expanded and reports how many operations it plans.
void timeDiff(benchmark::State &state, const DisplayTreeSnapshot &before, const DisplayTreeSnapshot &after) {
    const std::unordered_set<ProcessIdentity> expanded(after.visiblePreorder.begin(), after.visiblePreorder.end());
    for (auto _ : state) {
        auto diff = TreeDiffEngine::diff(&before, after, expanded, {});
        benchmark::DoNotOptimize(diff);
    }
    const auto diff = TreeDiffEngine::diff(&before, after, expanded, {});
    state.counters["operations"] = static_cast<double>(diff.operations.size());
}

void BM_TreeDiff2000RowsOnePercentChurn(benchmark::State &state) {
    std::mt19937 random(42);
    const auto rows = machine(2000, random);
    const auto before = forest(rows, 1);
    const auto after = forest(churned(rows, 20, random), 2);
    timeDiff(state, before, after);
    // Shows that the churn is patched in place, not answered with a full reload.
    const std::unordered_set<ProcessIdentity> expanded(after.visiblePreorder.begin(), after.visiblePreorder.end());
    state.counters["fullReload"] = TreeDiffEngine::diff(&before, after, expanded, {}).requiresFullReload() ? 1 : 0;
}
BENCHMARK(BM_TreeDiff2000RowsOnePercentChurn)->Unit(benchmark::kMicrosecond);

void BM_TreeDiff2000RowsMetricOnly(benchmark::State &state) {
    std::mt19937 random(7);
    const auto rows = machine(2000, random);
    const auto before = forest(rows, 1);
    const auto after = forest(rows, 2);
    timeDiff(state, before, after);
}
BENCHMARK(BM_TreeDiff2000RowsMetricOnly)->Unit(benchmark::kMicrosecond);

// A shell with thousands of jobs: the group changes on every poll (one spawn), its other children keep
// their places.
std::vector<Row> wideGroup() {
    std::vector<Row> rows{{{1, 100}, std::nullopt}, {{2, 100}, ProcessIdentity{1, 100}}};
    for (int pid = 3; rows.size() < 1000; ++pid) rows.push_back({{pid, 100}, ProcessIdentity{1, 100}});
    for (int pid = 1000; rows.size() < 8000; ++pid) rows.push_back({{pid, 100}, ProcessIdentity{2, 100}});
    return rows;
}

void BM_TreeDiff8000RowsWideGroupOneSpawn(benchmark::State &state) {
    std::vector<Row> rows = wideGroup();
    const auto before = forest(rows, 1);
    rows.push_back({{9000, 100}, ProcessIdentity{2, 100}});
    const auto after = forest(rows, 2);
    timeDiff(state, before, after);
}
BENCHMARK(BM_TreeDiff8000RowsWideGroupOneSpawn)->Unit(benchmark::kMicrosecond);

// The same shell's jobs reordered by their figures: twenty of them trade places.
void BM_TreeDiff8000RowsWideGroupTwentySwaps(benchmark::State &state) {
    std::mt19937 random(5);
    std::vector<Row> rows = wideGroup();
    const auto before = forest(rows, 1);
    for (int swap = 0; swap < 20; ++swap) std::swap(rows[1000 + random() % 7000], rows[1000 + random() % 7000]);
    const auto after = forest(rows, 2);
    timeDiff(state, before, after);
}
BENCHMARK(BM_TreeDiff8000RowsWideGroupTwentySwaps)->Unit(benchmark::kMicrosecond);

}  // namespace
