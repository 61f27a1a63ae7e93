// Building the ordered display tree of 2,000 processes: sort, children by display order, snapshot build.
#include <benchmark/benchmark.h>

#include <random>

#include "Tree/DisplayTreeSnapshotBuilder.h"
#include "Tree/SubtreeAggregation.h"
#include "Tree/TreeSortComparator.h"
#include "Tree/TreeStructure.h"

namespace {

using namespace quillmoor::core;

// A machine-like tree: init, a few hundred parents, the rest spread under them.
ProcessMap makeProcesses(int count) {
    // The fixed seed gives the same tree on every run, so timings can be compared. The numbers the
    // distributions draw from it are up to the standard library, so another library may build
    // another tree.
    std::mt19937 random(42);
    ProcessMap map;
    for (int32_t pid = 1; pid <= count; ++pid) {
        // A parent's pid is at most a quarter of its child's, so every parent exists and no loop
        // can form. Pids 2 to 7 always hang under pid 1, pid 2000 draws from 1 to 500, and nothing
        // above 500 has children. The tree stays shallow: from 2000 the longest climb is 500, 125,
        // 31, 7, 1.
        const int32_t ppid = pid == 1 ? 0 : std::uniform_int_distribution<int32_t>(1, std::max(1, pid / 4))(random);
        map.emplace(ProcessIdentity{pid, 1000u + static_cast<uint64_t>(pid)},
                    ProcessSummary::make({.identity = {pid, 1000u + static_cast<uint64_t>(pid)},
                                          .ppid = ppid,
                                          .uid = 1000,
                                          .status = ProcessStatus::sleeping,
                                          .cpuPercent = std::uniform_real_distribution<double>(0, 20)(random),
                                          .rssBytes = std::uniform_int_distribution<uint64_t>(1 << 20, 1 << 30)(random),
                                          .name = QStringLiteral("process-%1").arg(pid)}));
    }
    return map;
}

// The input both benchmarks share. The identities are listed in the map's own iteration order, and
// the row states and the query start empty.
struct Fixture {
    ProcessMap processes = makeProcesses(2000);
    IdentityList identities;
    RowStateMap rowStates;
    QString query;

    Fixture() {
        for (const auto &entry : processes) {
            identities.push_back(entry.first);
        }
    }
};

// Sorts all processes once, then orders each parent's children by their rank in that one result
// instead of comparing their figures again. The snapshot gets the same mode and default direction
// as the comparator, so what it states agrees with the order it is given.
DisplayTreeSnapshot buildOrdered(const Fixture &f, TreeSortMode mode, const SubtreeMetricsMap &subtree,
                                 uint64_t revision) {
    const TreeSortComparator cmp(mode, defaultSortDirection(mode), &subtree, nullptr);
    const IdentityList order = cmp.sorted(f.identities, f.processes);
    const auto rank = TreeStructure::rankMap(order);
    const ChildrenByPid children = TreeStructure::buildChildren(
        f.processes, [&rank](const IdentityList &l) { return TreeStructure::sortIdentitiesByRank(l, rank); });
    return DisplayTreeSnapshotBuilder::build({.revision = revision,
                                              .version = 1,
                                              .processesByIdentity = f.processes,
                                              .rawChildrenByPid = children,
                                              .displayOrder = order,
                                              .rowStates = f.rowStates,
                                              .searchQuery = f.query,
                                              .sortMode = mode,
                                              .sortDirection = defaultSortDirection(mode)});
}

// The whole path a re-sort takes: sort, ordered children, snapshot (subtree totals served from the cache).
void BM_OrderedDisplayTree2000(benchmark::State &state) {
    const Fixture f;
    // Computed before the loop, so the cost of the totals stays out of the timing.
    const SubtreeMetricsMap subtree = SubtreeAggregation::subtreeMetrics(f.processes, {}, {});
    const auto mode = static_cast<TreeSortMode>(state.range(0));
    uint64_t revision = 0;
    for (auto _ : state) {
        // The revision goes up before each build, so the builds carry 1, 2, 3 and no two share
        // one.
        benchmark::DoNotOptimize(buildOrdered(f, mode, subtree, ++revision));
    }
}
BENCHMARK(BM_OrderedDisplayTree2000)
    ->Arg(static_cast<int>(TreeSortMode::treeCPU))
    ->Arg(static_cast<int>(TreeSortMode::name))
    ->Unit(benchmark::kMicrosecond);

// The snapshot build alone, as after a poll whose order and children are already known.
void BM_DisplayTreeBuild2000(benchmark::State &state) {
    Fixture f;
    if (state.range(0) != 0) {
        // Of the 2,000 names, 1,111 begin with this text: process-1 itself, 10 to 19, 100 to 199
        // and 1000 to 1999.
        f.query = QStringLiteral("process-1");
    }
    // Stays empty: the order here is by cpu, not treeCPU, and no totals are computed for it.
    const SubtreeMetricsMap subtree;
    const TreeSortComparator cmp(TreeSortMode::cpu, TreeSortDirection::descending, &subtree, nullptr);
    const IdentityList order = cmp.sorted(f.identities, f.processes);
    const auto rank = TreeStructure::rankMap(order);
    const ChildrenByPid children = TreeStructure::buildChildren(
        f.processes, [&rank](const IdentityList &l) { return TreeStructure::sortIdentitiesByRank(l, rank); });
    uint64_t revision = 0;
    for (auto _ : state) {
        // Only this call is timed, since order, rank and children are ready before the loop. The
        // sort mode and direction are not passed and keep the request's defaults; the rows' order
        // comes from displayOrder.
        benchmark::DoNotOptimize(DisplayTreeSnapshotBuilder::build({.revision = ++revision,
                                                                    .version = 1,
                                                                    .processesByIdentity = f.processes,
                                                                    .rawChildrenByPid = children,
                                                                    .displayOrder = order,
                                                                    .rowStates = f.rowStates,
                                                                    .searchQuery = f.query}));
    }
}
// Argument 0 builds with the empty query, 1 with the search text.
BENCHMARK(BM_DisplayTreeBuild2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
