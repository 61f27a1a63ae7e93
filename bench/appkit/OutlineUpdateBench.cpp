// One outline update pass (with the real cells, header and container) after a poll of 2,000 processes with the
// roots expanded: a poll where 1 % of the processes start or end (re-diff, patch, visible refresh), and a poll
// that changes figures only.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "../../tests/appkit/support/OutlineMachine.h"
#include "../../tests/appkit/support/OutlineTestSession.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Outline/ProcessTreeContainer.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;

namespace {

struct OutlineFixture {
    OutlineFixture() : machine(7, 2000), session(store) {
        window.resize(1200, 720);
        // As the windows make it: real cells, header, chrome and container.
        const ProcessTreeContainer tree = ProcessTreeContainer::create(store, session, helper, 26, &window);
        host = tree.host;
        tree.container->setGeometry(0, 0, 1200, 720);
        window.show();
        QApplication::setActiveWindow(&window);  // the tree takes the focus it asks for once it is ready
        store.applySnapshot(machine.nextPoll(0));
        host->updatePass();
        store.markLiveTreeDisplayReady();
        store.setExpandedIdentities({machine.rows()[0].identity, machine.rows()[1].identity});
        host->updatePass();
    }

    OutlineMachine machine;
    core::ProcessStore store;
    OutlineTestSession session;
    FakeHelper helper;
    QWidget window;
    ProcessOutlineHost *host = nullptr;
};

// What the passes did, per pass, so that a figure is never read without knowing its path.
void reportCounters(benchmark::State &state) {
    const auto counters = core::PollPipelineCounters::snapshot();
    const auto perPass = benchmark::Counter::kAvgIterations;
    state.counters["patches"] = benchmark::Counter(static_cast<double>(counters.treePatches), perPass);
    state.counters["reloads"] = benchmark::Counter(static_cast<double>(counters.structuralReloads), perPass);
    state.counters["metricRefreshes"] = benchmark::Counter(static_cast<double>(counters.metricRefreshes), perPass);
}

// Times the host's pass only; the poll and the store's ingestion of it are set up outside the clock.
void runPasses(benchmark::State &state, double churn) {
    OutlineFixture fixture;
    core::PollPipelineCounters::resetForTesting();
    for (auto _ : state) {
        state.PauseTiming();
        fixture.store.applySnapshot(fixture.machine.nextPoll(churn));
        state.ResumeTiming();
        fixture.host->updatePass();
    }
    reportCounters(state);
}

void BM_OutlineUpdatePassOnePercentChurn(benchmark::State &state) { runPasses(state, 0.01); }
BENCHMARK(BM_OutlineUpdatePassOnePercentChurn)->Unit(benchmark::kMicrosecond);

void BM_OutlineMetricsOnlyPass(benchmark::State &state) { runPasses(state, 0); }
BENCHMARK(BM_OutlineMetricsOnlyPass)->Unit(benchmark::kMicrosecond);

}  // namespace
