// How often one poll makes the GUI thread do each piece of its work: tree diffs, outline update passes, builds
// of the inspector's inputs, the outline model's data() calls (and those that copy a whole row or a CPU
// history), figures formatted into texts, name cells put together, and dataChanged notices with the cells they
// cover. Counts per poll, not times. The assembled main window, a process selected in the inspector:
// - on a fake machine of 5,500 processes, each poll delivered as the polling loop delivers it: 1 % of the
//   processes start or end (arg 1), or only figures change (arg 0);
// - on this machine's real engine over the live /proc, topped up with idle processes to 5,500, polling at 250 ms
//   on its own thread. Under QT_QPA_PLATFORM=xcb with a DISPLAY the window is painted on that X server.
// With QLM_BENCH_SMOKE set (the test suite's smoke run) the sizes and poll counts are small.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QWindow>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>

#include "../../tests/appkit/Coordinator/CoordinatorTestSupport.h"
#include "../../tests/appkit/support/OutlineMachine.h"
#include "../../tests/appkit/support/PollWorkTally.h"
#include "WindowBenchSupport.h"
#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "Coordinator/PollingController.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "RunModes/MockTelemetryProvider.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using quillmoor::appkit::testing::PollWorkTally;
using quillmoor::bench::onboardedPreferences;
using quillmoor::bench::processesOnMachine;
using quillmoor::bench::waitUntil;

namespace {

bool smoke() { return !qEnvironmentVariableIsEmpty("QLM_BENCH_SMOKE"); }

// Every count of the tally, divided by the polls it spans.
void reportPerPoll(benchmark::State &state, const PollWorkTally &tally, double polls) {
    using Counters = core::PollWorkCounters;
    for (size_t i = 0; i < Counters::kWorkCount; ++i) {
        const auto work = static_cast<Counters::Work>(i);
        state.counters[Counters::name(work)] = static_cast<double>(tally[work]) / polls;
    }
    state.counters["dataChangedSignals"] = static_cast<double>(tally.dataChangedSignals()) / polls;
    state.counters["dataChangedCells"] = static_cast<double>(tally.dataChangedCells()) / polls;
}

// The process in the middle of the outline's rows, as a user's click would pick it.
void selectShownProcess(AppCoordinator &coordinator, const QAbstractItemModel &model) {
    const QModelIndex middle = model.index(model.rowCount() / 2, 0);
    if (const auto identity = middle.data(IdentityRole); identity.isValid()) {
        coordinator.selectProcess(identity.value<core::ProcessIdentity>());
    }
}

// Runs the event loop until the window has settled: the update passes have run and the rows are painted.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void BM_PollWorkFakeMachine(benchmark::State &state) {
    const double churn = static_cast<double>(state.range(0)) / 100.0;
    appkit::testing::OutlineMachine machine(23, smoke() ? 400 : 5500);
    auto telemetry = std::make_shared<core::MockTelemetryProvider>(std::vector<core::ProcessSnapshot>{});
    ApplicationGraph graph(
        ApplicationGraphOptions{.mode = RunMode::normal, .telemetry = telemetry, .preferences = onboardedPreferences()});
    // The helper's status never arrives, so the program never polls the (empty) canned source itself.
    MainScene scene(graph, MainSceneOptions{.refreshHelperStatus = [](auto) {}});
    scene.window()->show();
    (void)waitUntil([&] { return scene.window()->windowHandle() && scene.window()->windowHandle()->isExposed(); }, 5000);
    AppCoordinator &coordinator = graph.coordinator();
    coordinator.polling().stop();
    coordinator.polling().markStartupHelperResolved();
    auto deliver = [&](double share) {
        AppCoordinatorTestAccess::deliver(coordinator, core::PollOutcome::success(machine.nextPoll(share)));
        settle();
    };
    for (int i = 0; i < 3; ++i) deliver(0);
    coordinator.processStore().setExpandedIdentities({machine.rows()[0].identity, machine.rows()[1].identity});
    settle();
    const QAbstractItemModel &model = *scene.treeArea().host->model();
    selectShownProcess(coordinator, model);
    deliver(0);

    const PollWorkTally tally(model);
    int64_t polls = 0;
    for (auto _ : state) {
        deliver(churn);
        ++polls;
    }
    reportPerPoll(state, tally, static_cast<double>(polls));
    state.counters["processes"] = static_cast<double>(coordinator.processStore().liveProcessesByIdentity().size());
    state.SetLabel(churn > 0 ? "1 % of processes start or end" : "figures only");
}
BENCHMARK(BM_PollWorkFakeMachine)->Arg(1)->Arg(0)->Iterations(20)->Unit(benchmark::kMillisecond);

// A shell of its own session holding `count` idle children; they all end with it.
class IdleProcesses {
public:
    explicit IdleProcesses(size_t count) {
        if (count == 0) return;
        shell_.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        shell_.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("i=0; while [ $i -lt %1 ]; do sleep 3600 & i=$((i+1)); done; "
                                                           "echo ready; wait")
                                                .arg(count)});
        shell_.waitForReadyRead(120000);
    }
    ~IdleProcesses() {
        if (shell_.state() == QProcess::NotRunning) return;
        ::kill(-static_cast<pid_t>(shell_.processId()), SIGKILL);  // its session's group: the shell and the sleepers
        shell_.waitForFinished(10000);
    }
    IdleProcesses(const IdleProcesses &) = delete;
    IdleProcesses &operator=(const IdleProcesses &) = delete;

private:
    QProcess shell_;
};

void BM_PollWorkLiveProcesses(benchmark::State &state) {
    const size_t target = smoke() ? 0 : 5500;
    const size_t present = processesOnMachine();
    const IdleProcesses idle(target > present ? target - present : 0);
    const int polls = smoke() ? 3 : 40;
    for (auto _ : state) {
        ApplicationGraph graph({.mode = RunMode::normal, .preferences = onboardedPreferences()});
        MainScene scene(graph);
        scene.window()->show();
        AppCoordinator &coordinator = graph.coordinator();
        const QAbstractItemModel &model = *scene.treeArea().host->model();
        if (!waitUntil([&] { return coordinator.processStore().isLiveTreeReady() && model.rowCount() > 0; }, 30000)) {
            state.SkipWithError("no live rows within 30 s");
            return;
        }
        selectShownProcess(coordinator, model);
        coordinator.setPollingIntervalMs(250);
        // A few polls to settle into the cadence, then the counted ones, each with the turns that follow it.
        int arrived = 0;
        const QMetaObject::Connection counting = QObject::connect(
            &coordinator.polling(), &PollingController::snapshotArrived, [&arrived] { ++arrived; });
        (void)waitUntil([&] { return arrived >= 3; }, 20000);
        std::unique_ptr<PollWorkTally> tally;
        const int first = arrived;
        tally = std::make_unique<PollWorkTally>(model);
        if (!waitUntil([&] { return arrived >= first + polls; }, polls * 5000)) {
            state.SkipWithError("the polls did not arrive");
            return;
        }
        QObject::disconnect(counting);
        reportPerPoll(state, *tally, static_cast<double>(arrived - first));
        state.counters["processes"] = static_cast<double>(coordinator.processStore().liveProcessesByIdentity().size());
        scene.window()->close();
    }
}
BENCHMARK(BM_PollWorkLiveProcesses)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
