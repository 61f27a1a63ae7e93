// The assembled main window: from constructing it over this machine's engine to the first rows on screen;
// the GUI thread's work for one poll of 2,000 processes (ingest, ordering, diff, outline and window
// update, painting); and the resident memory after 60 such polls.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTreeView>
#include <QWindow>

#include "../../tests/appkit/Coordinator/CoordinatorTestSupport.h"
#include "WindowBenchSupport.h"
#include "../../tests/appkit/support/OutlineMachine.h"
#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"
#include "RunModes/MockTelemetryProvider.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using quillmoor::bench::onboardedPreferences;
using quillmoor::bench::residentMegabytes;
using quillmoor::bench::waitUntil;

namespace {

// Wall time from the graph's construction to a ready live tree with rows in the outline.
void BM_MainWindowToFirstLiveRows(benchmark::State &state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ApplicationGraph graph({.mode = RunMode::normal, .preferences = onboardedPreferences()});
        MainScene scene(graph);
        scene.window()->show();
        const bool shown = waitUntil(
            [&] {
                return graph.coordinator().processStore().isLiveTreeReady() &&
                       scene.treeArea().host->view()->model()->rowCount() > 0;
            },
            10000);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!shown) state.SkipWithError("no live rows within 10 s");
        scene.window()->close();
    }
}
BENCHMARK(BM_MainWindowToFirstLiveRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The window with 2,000 processes on screen, polling stopped: each poll is handed in as the loop would.
struct LoadedWindow {
    LoadedWindow() : machine(11, 2000) {
        auto telemetry = std::make_shared<core::MockTelemetryProvider>(std::vector<core::ProcessSnapshot>{});
        graph = std::make_unique<ApplicationGraph>(
            ApplicationGraphOptions{.mode = RunMode::normal, .telemetry = telemetry, .preferences = onboardedPreferences()});
        // The helper's status never arrives, so the program never polls the (empty) canned source itself.
        scene = std::make_unique<MainScene>(*graph, MainSceneOptions{.refreshHelperStatus = [](auto) {}});
        scene->window()->show();
        (void)waitUntil([this] { return scene->window()->windowHandle() && scene->window()->windowHandle()->isExposed(); },
                        5000);
        coordinator().polling().stop();
        coordinator().polling().markStartupHelperResolved();
        for (int i = 0; i < 3; ++i) poll(0);
        core::ProcessStore &store = coordinator().processStore();
        store.setExpandedIdentities({machine.rows()[0].identity, machine.rows()[1].identity});
        QCoreApplication::processEvents();
    }

    AppCoordinator &coordinator() { return graph->coordinator(); }

    // One poll as the loop delivers it, then the turn of the event loop that updates the window.
    void poll(double churn) { deliver(machine.nextPoll(churn)); }
    void deliver(const core::ProcessSnapshot &snapshot) {
        AppCoordinatorTestAccess::deliver(coordinator(), core::PollOutcome::success(snapshot));
        QCoreApplication::processEvents();
    }

    appkit::testing::OutlineMachine machine;
    std::unique_ptr<ApplicationGraph> graph;
    std::unique_ptr<MainScene> scene;
};

void BM_GuiThreadWorkPerPoll2000Processes(benchmark::State &state) {
    LoadedWindow window;
    const double churn = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        state.PauseTiming();
        const core::ProcessSnapshot snapshot = window.machine.nextPoll(churn);
        state.ResumeTiming();
        window.deliver(snapshot);
    }
    state.SetLabel(churn > 0 ? "1 % of processes start or end" : "figures only");
}
BENCHMARK(BM_GuiThreadWorkPerPoll2000Processes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryAfter60Polls2000Processes(benchmark::State &state) {
    for (auto _ : state) {
        LoadedWindow window;
        for (int i = 0; i < 60; ++i) window.poll(0.01);
        state.counters["VmRSS_MB"] = residentMegabytes();
    }
}
BENCHMARK(BM_ResidentMemoryAfter60Polls2000Processes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
