// Expand Subtree (the outline's own key action, with the real cells, header and container) on the root of trees
// of 1,000 to 90,000 processes, up to the painted window: a flat tree (every process a child of the root), a
// chain (each process the child of the one before) and bushes (chains 99 long under the root, so that every row
// is nested and opened on its own). Each should cost time in step with the rows it opens.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include "../../tests/appkit/support/OutlineTestSession.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/ProcessOutlineKeyHandling.h"
#include "Outline/ProcessTreeContainer.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;

namespace {

enum Shape : int64_t { flat, chain, bushes };

core::ProcessSnapshot treeOf(Shape shape, int64_t rows) {
    core::ProcessSnapshot snapshot;
    snapshot.version = 1;
    snapshot.processes.reserve(static_cast<size_t>(rows));
    for (int64_t i = 0; i < rows; ++i) {
        const auto pid = static_cast<int32_t>(i + 1);
        int32_t parent = i == 0 ? 0 : 1;
        if (shape == chain && i > 0) parent = pid - 1;
        if (shape == bushes && i > 0 && (i - 1) % 99 != 0) parent = pid - 1;
        snapshot.processes.push_back(core::ProcessSummary::make(
            {.identity = {pid, 1'700'000'000'000ull + static_cast<uint64_t>(i)},
             .ppid = parent,
             .uid = 1000,
             .status = core::ProcessStatus::sleeping,
             .cpuPercent = 0.5,
             .rssBytes = 1 << 20,
             .name = QStringLiteral("worker-%1").arg(i),
             .executablePath = QStringLiteral("/usr/bin/worker")}));
    }
    return snapshot;
}

struct ExpandFixture {
    ExpandFixture(Shape shape, int64_t rows) : session(store) {
        window.resize(1200, 720);
        const ProcessTreeContainer tree = ProcessTreeContainer::create(store, session, helper, 26, &window);
        host = tree.host;
        tree.container->setGeometry(0, 0, 1200, 720);
        window.show();
        QApplication::setActiveWindow(&window);
        const core::ProcessSnapshot snapshot = treeOf(shape, rows);
        root = snapshot.processes.front().identity;
        store.applySnapshot(snapshot);
        store.markLiveTreeDisplayReady();
        store.select(root);
        settle(*host);
        benchmark::DoNotOptimize(window.grab());
    }

    ProcessOutlineKeyHandling &keys() { return *host->view()->keyHandler(); }

    core::ProcessStore store;
    OutlineTestSession session;
    FakeHelper helper;
    QWidget window;
    ProcessOutlineHost *host = nullptr;
    core::ProcessIdentity root;
};

// Option-Right on the selected root until the window is painted; closing the subtree again is not timed.
void BM_OutlineExpandSubtree(benchmark::State &state) {
    const auto shape = static_cast<Shape>(state.range(0));
    // The test suite's smoke run expands small ones.
    const int64_t rows = qEnvironmentVariableIsEmpty("QLM_BENCH_SMOKE") ? state.range(1) : state.range(1) / 100;
    ExpandFixture fixture(shape, rows);
    size_t shown = 0;
    for (auto _ : state) {
        fixture.keys().expandSubtreeOfSelectedRow();
        settle(*fixture.host);
        benchmark::DoNotOptimize(fixture.window.grab());
        state.PauseTiming();
        shown = shownRows(*fixture.host->view(), IdentityRole).size();
        fixture.keys().collapseSubtreeOfSelectedRow();
        settle(*fixture.host);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["shownRows"] = static_cast<double>(shown);
}

BENCHMARK(BM_OutlineExpandSubtree)
    ->ArgNames({"shape", "rows"})
    ->ArgsProduct({{flat, chain, bushes}, {1'000, 10'000, 90'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
