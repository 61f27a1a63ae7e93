// Polls through the store: ingestion, ordering, display tree build and diff.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Store/ProcessStore.h"

using namespace quillmoor::core;

namespace {

ProcessSummary machineRow(int32_t pid, int32_t ppid, double cpu) {
    return ProcessSummary::make({.identity = {pid, 100u + static_cast<uint64_t>(pid)},
                                 .ppid = ppid,
                                 .status = ProcessStatus::sleeping,
                                 .cpuPercent = cpu,
                                 .rssBytes = static_cast<uint64_t>(pid) * 4096,
                                 .name = QString::fromStdString("proc" + std::to_string(pid % 97))});
}

// Init and `count - 1` processes below random earlier ones.
std::vector<ProcessSummary> machineTree(int32_t count, std::mt19937 &random) {
    std::vector<ProcessSummary> rows{machineRow(1, 0, 1)};
    for (int32_t pid = 2; pid <= count; ++pid) {
        const int32_t parent = random() % 4 == 0 ? 1 : 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(pid - 1));
        rows.push_back(machineRow(pid, parent, static_cast<double>(random() % 1000) / 10.0));
    }
    return rows;
}

// `ends` processes end and as many start under random rows; `moves` figures change.
std::vector<ProcessMutation> churn(std::vector<ProcessSummary> &rows, int ends, size_t moves, int32_t &nextPid,
                                   std::mt19937 &random) {
    std::vector<ProcessMutation> mutations;
    for (int i = 0; i < ends; ++i) {
        const size_t victim = 1 + random() % (rows.size() - 1);
        mutations.push_back({.kind = ProcessMutationKind::terminated, .pid = rows[victim].identity.pid});
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(victim));
        rows.push_back(machineRow(nextPid, rows[random() % rows.size()].identity.pid, 1));
        mutations.push_back({.kind = ProcessMutationKind::spawned, .pid = nextPid, .parentPid = rows.back().ppid});
        ++nextPid;
    }
    for (size_t i = 0; i < moves; ++i) rows[random() % rows.size()].cpuPercent = static_cast<double>(random() % 1000) / 10.0;
    return mutations;
}

void BM_ApplySnapshot2000RowsOnePercentChurn(benchmark::State &state) {
    std::mt19937 random(3);
    std::vector<ProcessSummary> rows = machineTree(2000, random);
    ProcessStore store;
    uint64_t version = 0;
    store.applySnapshot({++version, rows, {}});
    for (const auto &r : rows) {
        if (random() % 3 == 0) store.expandSubtree(r.identity);
    }
    int32_t nextPid = 3000;
    for (auto _ : state) {
        // 1 %: ten processes end, ten start, and a few figures move.
        state.PauseTiming();
        std::vector<ProcessMutation> mutations = churn(rows, 10, 20, nextPid, random);
        ProcessSnapshot snapshot{++version, rows, std::move(mutations)};
        state.ResumeTiming();
        store.applySnapshot(snapshot);
        benchmark::DoNotOptimize(store.consumeTreeDiff());
    }
}
BENCHMARK(BM_ApplySnapshot2000RowsOnePercentChurn)->Unit(benchmark::kMillisecond);

// One percent churn per poll at a machine's size, live and frozen (the selection freezes the tree, so a
// frozen tree taking every poll's spawns and ends is the common case).
void BM_ApplySnapshotOnePercentChurn(benchmark::State &state) {
    std::mt19937 random(7);
    const auto count = static_cast<int32_t>(state.range(0));
    const bool frozen = state.range(1) != 0;
    std::vector<ProcessSummary> rows = machineTree(count, random);
    ProcessStore store;
    uint64_t version = 0;
    store.applySnapshot({++version, rows, {}});
    store.setFrozen(frozen);
    int32_t nextPid = count + 1000;
    const int ends = count / 100;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ProcessMutation> mutations = churn(rows, ends, rows.size() / 100, nextPid, random);
        ProcessSnapshot snapshot{++version, rows, std::move(mutations)};
        state.ResumeTiming();
        store.applySnapshot(snapshot);
        benchmark::DoNotOptimize(store.consumeTreeDiff());
    }
}
BENCHMARK(BM_ApplySnapshotOnePercentChurn)
    ->ArgNames({"rows", "frozen"})
    ->Args({8000, 0})
    ->Args({8000, 1})
    ->Iterations(40)  // a frozen tree keeps its ended rows, so every run takes the same number of polls
    ->Unit(benchmark::kMillisecond);

// The poll handed over (moved) against handed as a copy: the rows move into the store's map, so only a
// caller that keeps its snapshot pays for copying them.
void BM_ApplySnapshotHandedOver(benchmark::State &state) {
    std::mt19937 random(11);
    const auto count = static_cast<int32_t>(state.range(0));
    const bool moved = state.range(1) != 0;
    std::vector<ProcessSummary> rows = machineTree(count, random);
    ProcessStore store;
    uint64_t version = 0;
    store.applySnapshot({++version, rows, {}});
    for (auto _ : state) {
        state.PauseTiming();
        ProcessSnapshot snapshot{++version, rows, {}};
        state.ResumeTiming();
        if (moved) {
            store.applySnapshot(std::move(snapshot));
        } else {
            store.applySnapshot(snapshot);
        }
        benchmark::DoNotOptimize(store.consumeTreeDiff());
        state.PauseTiming();
        snapshot = {};  // a kept snapshot is released outside the measured span, as the caller would
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplySnapshotHandedOver)
    ->ArgNames({"rows", "moved"})
    ->Args({8000, 0})
    ->Args({8000, 1})
    ->Unit(benchmark::kMillisecond);

// The engine's first poll reports every row as spawned: each spawn asks for its parent and whether the
// subtree above it is open, which must not cost a walk over every row.
void BM_ApplyFirstPollEveryRowSpawned(benchmark::State &state) {
    std::mt19937 random(5);
    const auto count = static_cast<int32_t>(state.range(0));
    std::vector<ProcessSummary> rows{machineRow(1, 0, 1)};
    std::vector<ProcessMutation> mutations{{.kind = ProcessMutationKind::spawned, .pid = 1}};
    for (int32_t pid = 2; pid <= count; ++pid) {
        const int32_t parent = random() % 4 == 0 ? 1 : 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(pid - 1));
        rows.push_back(machineRow(pid, parent, static_cast<double>(random() % 1000) / 10.0));
        mutations.push_back({.kind = ProcessMutationKind::spawned, .pid = pid, .parentPid = parent});
    }
    const ProcessSnapshot snapshot{1, rows, mutations};
    for (auto _ : state) {
        ProcessStore store;
        store.applySnapshot(snapshot);
        benchmark::DoNotOptimize(store.consumeTreeDiff());
    }
}
BENCHMARK(BM_ApplyFirstPollEveryRowSpawned)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
