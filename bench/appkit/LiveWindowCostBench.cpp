// What the assembled window costs over this machine's real engine on the live /proc, topped up with idle
// children to 2,000 and 8,000 processes: the time from building the program to the first live rows, the
// resident memory after 600 polls with a process selected in the inspector (and the growth per 1,000
// processes), and the CPU of the whole program polling at 1 s beside `top -d 1` measured in the same run.
// With QLM_BENCH_SMOKE set (the test suite's smoke run) the sizes, poll counts and windows are small.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "WindowBenchSupport.h"
#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "Coordinator/PollingController.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessTreeContainerView.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using quillmoor::bench::childrenCpuTicks;
using quillmoor::bench::childrenSpent;
using quillmoor::bench::cpuTicksOf;
using quillmoor::bench::LiveWindow;
using quillmoor::bench::parentOf;
using quillmoor::bench::processesOnMachine;
using quillmoor::bench::programChildren;
using quillmoor::bench::residentMegabytes;
using quillmoor::bench::waitUntil;

extern char **environ;

namespace {

bool smoke() { return !qEnvironmentVariableIsEmpty("QLM_BENCH_SMOKE"); }
int64_t sized(int64_t processes) { return smoke() ? std::min<int64_t>(processes / 20, 400) : processes; }

// Idle children that bring the machine to a number of processes; they end with the benchmark.
class Sleepers {
public:
    static Sleepers &shared() {
        static Sleepers sleepers;
        return sleepers;
    }
    // Spawns idle children, or ends some of its own, until the machine has about `target` processes.
    void resizeTo(size_t target) {
        size_t present = processesOnMachine();
        while (present > target && !children_.empty()) {
            const pid_t child = children_.back();
            children_.pop_back();
            ::kill(child, SIGKILL);
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            --present;
        }
        // Spawned rather than forked: copying this process's page tables thousands of times takes minutes.
        // A crashed benchmark leaves them for an hour at most.
        char program[] = "sleep";
        char duration[] = "3600";
        char *const argv[] = {program, duration, nullptr};
        for (; present < target; ++present) {
            pid_t child = 0;
            if (::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ) != 0) break;
            children_.push_back(child);
        }
    }
    ~Sleepers() {
        for (const pid_t child : children_) ::kill(child, SIGKILL);
        for (const pid_t child : children_) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

private:
    std::vector<pid_t> children_;
};

// The event loop as the program runs it: asleep until something happens.
void spinEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_LiveWindowToFirstRows(benchmark::State &state) {
    Sleepers::shared().resizeTo(static_cast<size_t>(sized(state.range(0))));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        LiveWindow window;
        const bool shown = window.showUntilRows();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!shown) state.SkipWithError("no live rows within 20 s");
        window.scene.window()->close();
    }
    state.counters["processes"] = static_cast<double>(processesOnMachine());
}
BENCHMARK(BM_LiveWindowToFirstRows)->Arg(2000)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident memory after 600 polls at 2,000 and then at 8,000 processes, and the growth per 1,000.
void BM_LiveWindowResidentMemory(benchmark::State &state) {
    const int polls = smoke() ? 5 : 600;
    for (auto _ : state) {
        std::vector<std::pair<double, double>> measured;  // processes, MB
        std::vector<quillmoor::bench::HeapMegabytes> heaps;
        std::vector<double> mapped;  // of it, files: shared libraries and fonts
        for (const int64_t size : {sized(2000), sized(8000)}) {
            Sleepers::shared().resizeTo(static_cast<size_t>(size));
            LiveWindow window;
            if (!window.showUntilRows()) {
                state.SkipWithError("no live rows within 20 s");
                return;
            }
            window.selectOwnProcess();
            AppCoordinator &coordinator = window.graph.coordinator();
            // The program as it runs, at the fastest cadence a user can choose: the polling thread, the
            // inspector's refreshes on their workers and the window's updates each allocate where they
            // run, which polls made on this thread would not show.
            coordinator.setPollingIntervalMs(250);
            int arrived = 0;
            const QMetaObject::Connection counting = QObject::connect(
                &coordinator.polling(), &PollingController::snapshotArrived, [&arrived] { ++arrived; });
            if (!waitUntil([&arrived, polls] { return arrived >= polls; }, polls * 2000)) {
                state.SkipWithError("the polls did not arrive");
                return;
            }
            QObject::disconnect(counting);
            spinEvents(200);
            const double processes = static_cast<double>(coordinator.processStore().liveProcessesByIdentity().size());
            measured.emplace_back(processes, residentMegabytes());
            heaps.push_back(quillmoor::bench::heapMegabytes());
            mapped.push_back(residentMegabytes("RssFile"));
            window.scene.window()->close();
        }
        state.counters["processes_small"] = measured[0].first;
        state.counters["VmRSS_MB_small"] = measured[0].second;
        state.counters["processes_large"] = measured[1].first;
        state.counters["VmRSS_MB_large"] = measured[1].second;
        state.counters["RssFile_MB_small"] = mapped[0];
        state.counters["RssFile_MB_large"] = mapped[1];
        state.counters["heap_in_use_MB_small"] = heaps[0].inUse;
        state.counters["heap_free_kept_MB_small"] = heaps[0].freeKept;
        state.counters["heap_in_use_MB_large"] = heaps[1].inUse;
        state.counters["heap_free_kept_MB_large"] = heaps[1].freeKept;
        state.counters["MB_per_1000_processes"] =
            (measured[1].second - measured[0].second) * 1000.0 / std::max(1.0, measured[1].first - measured[0].first);
    }
}
BENCHMARK(BM_LiveWindowResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

// The program polling at its default 1 s with the window shown and a process selected, beside `top -d 1`
// on a terminal of its own, both measured over the same seconds.
void BM_LiveWindowCpuAgainstTop(benchmark::State &state) {
    Sleepers::shared().resizeTo(static_cast<size_t>(sized(state.range(0))));
    const int windowMs = smoke() ? 2000 : 30000;
    for (auto _ : state) {
        LiveWindow window;
        if (!window.showUntilRows()) {
            state.SkipWithError("no live rows within 20 s");
            return;
        }
        window.selectOwnProcess();
        QProcess top;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        top.setProcessEnvironment(environment);
        top.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        top.start(QStringLiteral("script"), {QStringLiteral("-q"), QStringLiteral("-c"),
                                             QStringLiteral("stty rows 50 cols 160; exec top -d 1"), QStringLiteral("/dev/null")});
        if (!top.waitForStarted(5000)) {
            state.SkipWithError("top could not be started");
            return;
        }
        const pid_t script = static_cast<pid_t>(top.processId());
        pid_t topPid = 0;
        waitUntil(
            [&] {
                for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    const pid_t pid = static_cast<pid_t>(entry.toInt());
                    if (pid > 0 && parentOf(pid) == script) topPid = pid;
                }
                return topPid != 0;
            },
            5000);
        spinEvents(2000);  // both settle into their cadence
        // This process is read last before the window and first after it: walking thousands of /proc entries
        // for the children would otherwise count the benchmark's own work as the program's. A child started
        // within the window (the network tool) is counted from 0; one that ends in it is lost.
        const std::map<pid_t, uint64_t> childrenBefore = childrenCpuTicks(programChildren({script}));
        const uint64_t topBefore = cpuTicksOf(topPid);
        const uint64_t selfBefore = cpuTicksOf(::getpid());
        QElapsedTimer clock;
        clock.start();
        spinEvents(windowMs);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const uint64_t selfTicks = cpuTicksOf(::getpid()) - selfBefore;
        const uint64_t topTicks = cpuTicksOf(topPid) - topBefore;
        const uint64_t programTicks = selfTicks + childrenSpent(childrenBefore, childrenCpuTicks(programChildren({script})));
        ::kill(script, SIGTERM);
        top.waitForFinished(5000);
        window.scene.window()->close();

        const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
        const double programPercent = 100.0 * static_cast<double>(programTicks) / hz / seconds;
        const double topPercent = 100.0 * static_cast<double>(topTicks) / hz / seconds;
        state.counters["processes"] =
            static_cast<double>(window.graph.coordinator().processStore().liveProcessesByIdentity().size());
        state.counters["program_cpu_pct"] = programPercent;
        state.counters["top_cpu_pct"] = topPercent;
        state.counters["ratio_to_top"] = topPercent > 0 ? programPercent / topPercent : 0;
        state.counters["VmRSS_MB"] = residentMegabytes();
    }
}
BENCHMARK(BM_LiveWindowCpuAgainstTop)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
