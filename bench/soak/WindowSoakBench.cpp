// Whether the assembled program stays flat with time: the real engine on the live /proc, polling every second
// with this process selected and its subtree opened in the tree, beside ~8,000 idle processes of its own of
// which 1 % end and as many start every second. Reports the resident memory and the CPU time per poll of the first and the
// last ten minutes, and fails when either differs between them by more than 3 %.
// QLM_SOAK_MINUTES sets the length (120 by default; with less than 20 the two windows are its halves),
// QLM_SOAK_POLL_MS the poll interval (1000), QLM_SOAK_PROCESSES the idle processes (8000). One line per minute
// goes to stderr as it runs. With QLM_SOAK_LEAVE_WINDOW set the process ends at once after the run, its window
// still open, so a heap profiler counts what the program holds then as never freed.
// With QLM_BENCH_SMOKE set (the test suite's smoke run) it runs seconds over a few hundred processes and
// only reports: figures of seconds say nothing about growth.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "WindowBenchSupport.h"
#include "Coordinator/PollingController.h"

using namespace quillmoor;
using quillmoor::bench::LiveWindow;

namespace {

bool smoke() { return !qEnvironmentVariableIsEmpty("QLM_BENCH_SMOKE"); }

double environmentNumber(const char *name, double fallback) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

double cpuSecondsOf(clockid_t clock) {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().split(' ').front().toDouble();
}

// Idle children of this process, spawned on a thread of their own, which then every `period` ends the
// `perRound` oldest and starts as many. Most run `sleep`; every fourth is a shell with a `sleep` of its own, so
// rows with children come and go too. They run under a few names (links to the programs), so the program meets
// several process names. The thread's own CPU can be read, to be left out of the program's.
class ChurningSleepers {
public:
    static constexpr int kNames = 32;
    static constexpr int kFamilyEvery = 4;

    // `processes`: about how many processes they make together.
    ChurningSleepers(size_t processes, size_t perRound, std::chrono::milliseconds period)
        : count_(processes * kFamilyEvery / (kFamilyEvery + 1)), perRound_(perRound), period_(period) {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
        for (int i = 0; i < kNames; ++i) {
            const QString link = links_.filePath(QStringLiteral("qlm-soak-%1").arg(i));
            QFile::link(i % kFamilyEvery == 0 ? shell : sleep, link);
            programs_.push_back(link.toStdString());
        }
        thread_ = std::thread([this] { run(); });
    }
    ~ChurningSleepers() { stop(); }
    ChurningSleepers(const ChurningSleepers &) = delete;
    ChurningSleepers &operator=(const ChurningSleepers &) = delete;

    // Stops the churn and ends them all.
    void stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        end(children_.size());
    }

    // Waits until all are started (or spawning failed); false on time-out.
    bool waitStarted(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, timeout, [this] { return started_; });
    }
    // The children this process spawned (not the shells' own).
    std::vector<pid_t> pids() const {
        const std::lock_guard lock(mutex_);
        return {children_.begin(), children_.end()};
    }
    size_t size() const {
        const std::lock_guard lock(mutex_);
        return children_.size();
    }
    size_t target() const { return count_; }
    uint64_t ended() const { return ended_.load(); }
    double threadCpuSeconds() const {
        clockid_t clock{};
        return ::pthread_getcpuclockid(handle_.load(), &clock) == 0 ? cpuSecondsOf(clock) : 0;
    }

private:
    void run() {
        handle_.store(::pthread_self());
        while (size() < count_ && spawnOne()) {
        }
        {
            const std::lock_guard lock(mutex_);
            started_ = true;
        }
        wake_.notify_all();
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
            lock.unlock();
            end(perRound_);
            for (size_t i = 0; i < perRound_ && spawnOne(); ++i) {
            }
            lock.lock();
        }
    }
    bool spawnOne() {
        // A crashed benchmark leaves them for an hour at most; the churn ends each long before. A shell ends
        // its own child when told to end, so no orphan is left for an init that may not reap it.
        const size_t index = next_++ % programs_.size();
        std::string program = programs_[index];
        char duration[] = "3600";
        char option[] = "-c";
        char script[] = "trap 'kill $! 2>/dev/null; wait; exit 0' TERM; sleep 3600 & wait";
        char *const sleepArgv[] = {program.data(), duration, nullptr};
        char *const shellArgv[] = {program.data(), option, script, nullptr};
        // Only the search path: a profiler's preloading must not follow them.
        std::string path = "PATH=" + qEnvironmentVariable("PATH").toStdString();
        char *const environment[] = {path.data(), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, index % kFamilyEvery == 0 ? shellArgv : sleepArgv,
                          environment) != 0) {
            return false;
        }
        const std::lock_guard lock(mutex_);
        children_.push_back(child);
        return true;
    }
    // Ends the `n` oldest, all told before any is waited for.
    void end(size_t n) {
        std::vector<pid_t> ending;
        {
            const std::lock_guard lock(mutex_);
            n = std::min(n, children_.size());
            ending.assign(children_.begin(), children_.begin() + static_cast<std::ptrdiff_t>(n));
            children_.erase(children_.begin(), children_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        for (const pid_t child : ending) ::kill(child, SIGTERM);
        for (const pid_t child : ending) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        ended_ += ending.size();
    }

    const size_t count_;
    const size_t perRound_;
    const std::chrono::milliseconds period_;
    QTemporaryDir links_;
    std::vector<std::string> programs_;
    size_t next_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<pid_t> children_;
    bool started_ = false;
    bool stopping_ = false;
    std::atomic<uint64_t> ended_{0};
    std::atomic<pthread_t> handle_{};
    std::thread thread_;
};

// The program's CPU so far: this process without the churning thread, and its children (the network tool)
// without the sleepers, in clock ticks for the children.
struct CpuReading {
    double ownSeconds = 0;
    std::map<pid_t, uint64_t> childTicks;
};

// Children first at the start and last at the end, so walking /proc for them is not counted as the program's.
CpuReading readCpuBefore(const ChurningSleepers &sleepers, bool withChildren) {
    CpuReading reading;
    if (withChildren) reading.childTicks = bench::childrenCpuTicks(bench::programChildren(sleepers.pids()));
    reading.ownSeconds = cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID) - sleepers.threadCpuSeconds();
    return reading;
}
CpuReading readCpuAfter(const ChurningSleepers &sleepers, bool withChildren) {
    CpuReading reading;
    reading.ownSeconds = cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID) - sleepers.threadCpuSeconds();
    if (withChildren) reading.childTicks = bench::childrenCpuTicks(bench::programChildren(sleepers.pids()));
    return reading;
}

// What one stretch of the run measured.
struct Stretch {
    double seconds = 0;
    int64_t polls = 0;
    double ownCpuMsPerPoll = 0;
    double childCpuMsPerPoll = 0;
    double residentMb = 0;  // mean of one sample per poll
    double heapInUseMb = 0;  // at its end
    double processes = 0;    // mean
    double load = 0;         // mean of the 1-minute load average, sampled at its start and end
};

class StretchRecorder {
public:
    // `withChildren`: the children's CPU too, at the cost of a walk through /proc at either end.
    StretchRecorder(const ChurningSleepers &sleepers, int64_t polls, bool withChildren)
        : sleepers_(sleepers),
          withChildren_(withChildren),
          startPolls_(polls),
          startLoad_(loadAverage()),
          start_(readCpuBefore(sleepers, withChildren)) {
        clock_.start();
    }
    void sample(double residentMb, size_t processes) {
        residentSum_ += residentMb;
        processSum_ += static_cast<double>(processes);
        ++samples_;
    }
    Stretch finish(int64_t polls) const {
        const double seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
        const CpuReading end = readCpuAfter(sleepers_, withChildren_);
        Stretch stretch;
        stretch.seconds = seconds;
        stretch.polls = polls - startPolls_;
        const double perPoll = 1000.0 / static_cast<double>(std::max<int64_t>(1, stretch.polls));
        stretch.ownCpuMsPerPoll = (end.ownSeconds - start_.ownSeconds) * perPoll;
        const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
        stretch.childCpuMsPerPoll = static_cast<double>(bench::childrenSpent(start_.childTicks, end.childTicks)) / hz * perPoll;
        stretch.residentMb = samples_ > 0 ? residentSum_ / samples_ : bench::residentMegabytes();
        stretch.heapInUseMb = bench::heapMegabytes().inUse;
        stretch.processes = samples_ > 0 ? processSum_ / samples_ : 0;
        stretch.load = (startLoad_ + loadAverage()) / 2;
        return stretch;
    }

private:
    const ChurningSleepers &sleepers_;
    bool withChildren_;
    int64_t startPolls_;
    double startLoad_;
    CpuReading start_;
    QElapsedTimer clock_;
    double residentSum_ = 0;
    double processSum_ = 0;
    int samples_ = 0;
};

// The rows above the selected process opened, and its whole subtree, so the churning children come and go as
// shown rows and new shells open as their children appear under them.
void openOwnProcess(core::ProcessStore &store, appkit::ProcessOutlineHost &host) {
    const core::ProcessMap &rows = store.liveProcessesByIdentity();
    std::unordered_map<int32_t, const core::ProcessSummary *> byPid;
    for (const auto &[identity, row] : rows) byPid[identity.pid] = &row;
    core::IdentitySet open = store.expandedIdentities();
    const auto own = byPid.find(static_cast<int32_t>(::getpid()));
    for (auto it = own; it != byPid.end() && !open.contains(it->second->identity); it = byPid.find(it->second->ppid)) {
        open.insert(it->second->identity);
    }
    store.setExpandedIdentities(open);
    if (own != byPid.end()) host.expandSubtree(own->second->identity);
}

double percentChange(double first, double last) { return first > 0 ? 100.0 * (last - first) / first : 0; }

void BM_WindowSoak(benchmark::State &state) {
    const double minutes = smoke() ? 0.2 : environmentNumber("QLM_SOAK_MINUTES", 120);
    const double windowMinutes = std::min(10.0, minutes / 2);
    const auto pollMs = static_cast<int64_t>(environmentNumber("QLM_SOAK_POLL_MS", 1000));
    const auto processes = static_cast<size_t>(smoke() ? 400 : environmentNumber("QLM_SOAK_PROCESSES", 8000));
    const int warmUpMs = smoke() ? 1000 : 60000;

    for (auto _ : state) {
        // 1 % of the processes end and start each second (a shell and its child are two).
        ChurningSleepers sleepers(processes, processes / 125, std::chrono::milliseconds(1000));
        if (!sleepers.waitStarted(std::chrono::seconds(600)) || sleepers.size() < sleepers.target() * 9 / 10) {
            state.SkipWithError("the idle children could not be started");
            return;
        }
        LiveWindow window;
        if (!window.showUntilRows(60000)) {
            state.SkipWithError("no live rows within 60 s");
            return;
        }
        appkit::AppCoordinator &coordinator = window.graph.coordinator();
        coordinator.setPollingIntervalMs(pollMs);
        window.selectOwnProcess();
        openOwnProcess(coordinator.processStore(), *window.scene.treeArea().host);

        int64_t polls = 0;
        std::optional<StretchRecorder> first;
        std::optional<StretchRecorder> last;
        std::optional<StretchRecorder> minute;
        std::optional<Stretch> firstDone;
        QElapsedTimer clock;
        const double totalMs = minutes * 60000;
        const double windowMs = windowMinutes * 60000;
        const QMetaObject::Connection counting = QObject::connect(
            &coordinator.polling(), &appkit::PollingController::snapshotArrived, [&](uint64_t) {
                ++polls;
                if (!clock.isValid()) return;
                const double resident = bench::residentMegabytes();
                const size_t shown = coordinator.processStore().liveProcessesByIdentity().size();
                for (auto *recorder : {&first, &last, &minute}) {
                    if (*recorder) (*recorder)->sample(resident, shown);
                }
            });
        QEventLoop loop;
        QTimer::singleShot(warmUpMs, &loop, &QEventLoop::quit);
        loop.exec();

        clock.start();
        first.emplace(sleepers, polls, true);
        minute.emplace(sleepers, polls, false);
        QTimer tick;
        const int tickMs = smoke() ? 1000 : 60000;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(tickMs);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const Stretch m = minute->finish(polls);
            std::fprintf(stderr, "soak %6.1f min: VmRSS %.1f MB, heap %.1f MB, CPU %.2f ms/poll, "
                                 "%d polls, %.0f processes, load %.1f\n",
                         static_cast<double>(clock.elapsed()) / 60000.0, m.residentMb, m.heapInUseMb, m.ownCpuMsPerPoll,
                         static_cast<int>(m.polls), m.processes, m.load);
            minute.emplace(sleepers, polls, false);
            // A tick may come a little early; the slack keeps it on its minute.
            const auto elapsed = static_cast<double>(clock.elapsed() + tickMs / 60);
            if (first && elapsed >= windowMs) {
                firstDone = first->finish(polls);
                first.reset();
            }
            if (!last && elapsed >= totalMs - windowMs) last.emplace(sleepers, polls, true);
            if (elapsed >= totalMs) loop.quit();
        });
        tick.start();
        loop.exec();
        QObject::disconnect(counting);
        if (!firstDone) firstDone = first->finish(polls);
        const Stretch f = *firstDone;
        const Stretch l = last ? last->finish(polls) : f;
        if (!qEnvironmentVariableIsEmpty("QLM_SOAK_LEAVE_WINDOW")) {
            sleepers.stop();
            std::fflush(nullptr);
            std::_Exit(0);
        }
        window.scene.window()->close();

        state.counters["minutes"] = minutes;
        state.counters["window_minutes"] = windowMinutes;
        state.counters["churned_processes"] = static_cast<double>(sleepers.ended());
        for (const auto &[name, stretch] : {std::pair{"first", f}, std::pair{"last", l}}) {
            const std::string suffix = std::string("_") + name;
            state.counters["VmRSS_MB" + suffix] = stretch.residentMb;
            state.counters["heap_in_use_MB" + suffix] = stretch.heapInUseMb;
            state.counters["cpu_ms_per_poll" + suffix] = stretch.ownCpuMsPerPoll;
            state.counters["children_cpu_ms_per_poll" + suffix] = stretch.childCpuMsPerPoll;
            state.counters["polls" + suffix] = static_cast<double>(stretch.polls);
            state.counters["processes" + suffix] = stretch.processes;
            state.counters["load" + suffix] = stretch.load;
        }
        const double residentChange = percentChange(f.residentMb, l.residentMb);
        const double cpuChange = percentChange(f.ownCpuMsPerPoll, l.ownCpuMsPerPoll);
        state.counters["VmRSS_change_pct"] = residentChange;
        state.counters["cpu_change_pct"] = cpuChange;
        // The figures go to stderr as well: a benchmark that fails reports no counters.
        char summary[512];
        std::snprintf(summary, sizeof summary,
                      "first %.1f min: VmRSS %.2f MB, CPU %.2f ms/poll (+%.2f children), %lld polls, %.0f processes, "
                      "load %.1f; last %.1f min: VmRSS %.2f MB, CPU %.2f ms/poll (+%.2f children), %lld polls, %.0f "
                      "processes, load %.1f; VmRSS %+.2f %%, CPU %+.2f %%",
                      f.seconds / 60, f.residentMb, f.ownCpuMsPerPoll, f.childCpuMsPerPoll, static_cast<long long>(f.polls),
                      f.processes, f.load, l.seconds / 60, l.residentMb, l.ownCpuMsPerPoll, l.childCpuMsPerPoll,
                      static_cast<long long>(l.polls), l.processes, l.load, residentChange, cpuChange);
        std::fprintf(stderr, "soak %s\n", summary);
        if (!smoke() && (std::abs(residentChange) > 3 || std::abs(cpuChange) > 3)) {
            state.SkipWithError((std::string("resident memory or CPU per poll moved by more than 3 %: ") + summary).c_str());
        }
    }
}
BENCHMARK(BM_WindowSoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
