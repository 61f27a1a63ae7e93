// One engine poll as users run it (the production engine with its GPU, icon and network sources) on
// the live /proc, brought to about 2,000 and 8,000 processes, beside two references read in the same run
// from the same processes: open/read/close of each process's stat and statm, and pread of stat
// descriptors opened beforehand (the floor). Each reports "per_process": its time per iteration divided by
// the processes it covered; the engine's poll also reports the descriptors this benchmark holds after
// it ("open_fds"). The first poll of a fresh enumerator at both sizes, and a poll on a generated fake
// /proc of 2,000 processes follow.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "FakeProcTree.h"
#include "LiveProcesses.h"
#include "OpenDescriptors.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ProcessEnumerator.h"
#include "ffi/EngineFactory.h"
#include "platform/ProcFs.h"
#include "platform/SystemFacts.h"

namespace {

using namespace quillmoor::native;
using quillmoor::bench::LiveProcesses;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::TempDir;

void reportPerProcess(benchmark::State &state, size_t processes) {
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(static_cast<double>(processes) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runPolls(benchmark::State &state, ProcessTreeEngine &engine) {
    size_t processes = 0;
    // The first poll reads every identity's metadata; the second settles the network tool. Later polls
    // are the steady state.
    engine.poll();
    engine.poll();
    PollTiming total;
    for (auto _ : state) {
        auto result = engine.poll();
        if (!result.ok()) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        processes = result.value().snapshot.processes.size();
        benchmark::DoNotOptimize(result);
        const PollTiming timing = engine.lastPollTiming();
        total.enumerate_us += timing.enumerate_us;
        total.cpu_enrich_us += timing.cpu_enrich_us;
        total.tree_us += timing.tree_us;
        total.delta_us += timing.delta_us;
    }
    reportPerProcess(state, processes);
    state.counters["open_fds"] = static_cast<double>(quillmoor::testing::openDescriptorCount());
    // Where a poll's time goes, in µs per poll.
    const auto perPoll = [&](uint64_t us) { return static_cast<double>(us) / static_cast<double>(state.iterations()); };
    state.counters["enumerate_us"] = perPoll(total.enumerate_us);
    state.counters["enrich_us"] = perPoll(total.cpu_enrich_us);
    state.counters["tree_us"] = perPoll(total.tree_us);
    state.counters["delta_us"] = perPoll(total.delta_us);
}

// The production engine with its icons drawn into `icons`.
std::unique_ptr<ProcessTreeEngine> productionEngine(const TempDir &icons) {
    EngineConfig config;
    config.icon_dir = icons.path();
    return createProductionEngine(config);
}

void BM_PollProductionEngine(benchmark::State &state) {
    LiveProcesses::ensure(static_cast<size_t>(state.range(0)));
    const TempDir icons;
    runPolls(state, *productionEngine(icons));
}
BENCHMARK(BM_PollProductionEngine)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The production engine's poll against its floor in the same run: before or after each poll (in turn),
// open/read/close of the stat of every process that poll reported, the least a poll that keeps no /proc
// file open can do. "ratio_to_floor" is the sum of the polls' times over the sum of the floors', pair by
// pair, so it holds when the machine's load drifts.
void BM_PollAgainstStatFloor(benchmark::State &state) {
    LiveProcesses::ensure(static_cast<size_t>(state.range(0)));
    const TempDir icons;
    const auto engine = productionEngine(icons);
    engine->poll();
    engine->poll();
    const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::array<char, 4096> buffer{};
    std::vector<int32_t> pids;
    const auto floor = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (const int32_t pid : pids) {
            std::array<char, 32> path{};
            const auto end = std::to_chars(path.data(), path.data() + 16, pid).ptr;
            std::memcpy(end, "/stat", 6);
            const UniqueFd fd(::openat(proc.get(), path.data(), O_RDONLY | O_CLOEXEC));
            benchmark::DoNotOptimize(::pread(fd.get(), buffer.data(), buffer.size(), 0));
        }
        return std::chrono::steady_clock::now() - start;
    };
    std::chrono::steady_clock::duration polls{};
    std::chrono::steady_clock::duration floors{};
    bool floorFirst = false;
    for (auto _ : state) {
        if (floorFirst) {
            floors += floor();
        }
        const auto start = std::chrono::steady_clock::now();
        auto result = engine->poll();
        const auto spent = std::chrono::steady_clock::now() - start;
        if (!result.ok()) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        pids.clear();
        for (const ProcessRecord &record : result.value().snapshot.processes) {
            pids.push_back(record.pid);
        }
        engine->recycle(std::move(result.value().snapshot.processes));
        if (!floorFirst) {
            floors += floor();
        }
        polls += spent;
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
        floorFirst = !floorFirst;
    }
    reportPerProcess(state, pids.size());
    state.counters["ratio_to_floor"] = std::chrono::duration<double>(polls) / std::chrono::duration<double>(floors);
    state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floors).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PollAgainstStatFloor)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseManualTime();

// What open/read/close of stat and statm costs for the same processes.
void BM_ReferenceOpenReadCloseStatAndStatm(benchmark::State &state) {
    LiveProcesses::ensure(static_cast<size_t>(state.range(0)));
    const std::vector<int32_t> pids = LiveProcesses::listPids();
    const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::array<char, 4096> buffer{};
    std::string path;
    for (auto _ : state) {
        for (const int32_t pid : pids) {
            for (const char *file : {"/stat", "/statm"}) {
                path = std::to_string(pid);
                path += file;
                const UniqueFd fd(::openat(proc.get(), path.c_str(), O_RDONLY | O_CLOEXEC));
                benchmark::DoNotOptimize(::read(fd.get(), buffer.data(), buffer.size()));
            }
        }
    }
    reportPerProcess(state, pids.size());
}
BENCHMARK(BM_ReferenceOpenReadCloseStatAndStatm)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: pread of each process's stat through a descriptor opened before the loop.
void BM_ReferencePreadOpenStat(benchmark::State &state) {
    LiveProcesses::ensure(static_cast<size_t>(state.range(0)));
    std::vector<UniqueFd> fds;
    for (const int32_t pid : LiveProcesses::listPids()) {
        const std::string path = "/proc/" + std::to_string(pid) + "/stat";
        if (UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); fd.valid()) {
            fds.push_back(std::move(fd));
        }
    }
    std::array<char, 4096> buffer{};
    for (auto _ : state) {
        for (const UniqueFd &fd : fds) {
            benchmark::DoNotOptimize(::pread(fd.get(), buffer.data(), buffer.size(), 0));
        }
    }
    reportPerProcess(state, fds.size());
}
BENCHMARK(BM_ReferencePreadOpenStat)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first poll of a fresh enumerator, which the first rows wait for: every process is new, so it is
// read on up to four threads. The executable facts are asked of a source that drops them.
void BM_FirstEnumeration(benchmark::State &state) {
    class DroppedFacts final : public ExecutableFactsSource {
    public:
        void request(Request) override {}
        std::vector<Finished> takeFinished() override { return {}; }
        bool waitIdle(uint64_t) override { return true; }
    };
    LiveProcesses::ensure(static_cast<size_t>(state.range(0)));
    const auto facts = std::make_shared<DroppedFacts>();
    size_t processes = 0;
    for (auto _ : state) {
        ProcessEnumerator enumerator("/proc", nullptr, EnumeratorSettings::forThisSystem(), facts);
        auto result = enumerator.enumerate();
        if (!result.ok()) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        processes = result.value().size();
        benchmark::DoNotOptimize(result);
    }
    reportPerProcess(state, processes);
}
BENCHMARK(BM_FirstEnumeration)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnginePollFakeProc2000(benchmark::State &state) {
    // Built once per run and removed at exit.
    static const std::unique_ptr<FakeProcTree> tree = [] {
        auto t = std::make_unique<FakeProcTree>();
        t->addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init", .uid = 0, .argv = {"/sbin/init"},
                                  .exe = std::string("/usr/lib/systemd/systemd")});
        for (int32_t pid = 2; pid <= 2000; ++pid) {
            t->addProcess(FakeProcess{.pid = pid, .ppid = pid / 8 + 1, .comm = "worker-" + std::to_string(pid),
                                      .starttimeTicks = static_cast<uint64_t>(pid) * 10u,
                                      .utimeTicks = static_cast<uint64_t>(pid), .rssPages = 100,
                                      .argv = {"/usr/bin/worker", "--id", std::to_string(pid)},
                                      .exe = std::string("/usr/bin/worker")});
        }
        return t;
    }();
    EngineDependencies deps;
    deps.enumerator = std::make_shared<ProcessEnumerator>(tree->root());
    deps.processorCount = availableProcessorCount();
    ProcessTreeEngine engine(EngineConfig{}, std::move(deps));
    runPolls(state, engine);
}
BENCHMARK(BM_EnginePollFakeProc2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
