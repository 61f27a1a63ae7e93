// One engine poll on the live /proc and on a generated fake /proc of 2,000 processes. The
// "per_process" counter is the time of one poll divided by the number of processes it returned.
#include <benchmark/benchmark.h>

#include <memory>

#include "FakeProcTree.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ProcessEnumerator.h"
#include "platform/SystemFacts.h"

namespace {

using namespace quillmoor::native;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

std::unique_ptr<ProcessTreeEngine> makeEngine(const std::string &root) {
    EngineDependencies deps;
    deps.enumerator = std::make_shared<ProcessEnumerator>(root);
    deps.processorCount = availableProcessorCount();
    EngineConfig config;
    config.icon_dir.reset();
    return std::make_unique<ProcessTreeEngine>(config, std::move(deps));
}

void runPolls(benchmark::State &state, ProcessTreeEngine &engine) {
    size_t processes = 0;
    engine.poll();  // the first poll reads every identity's metadata; later polls are the steady state
    for (auto _ : state) {
        auto result = engine.poll();
        if (!result.ok()) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        processes = result.value().snapshot.processes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(static_cast<double>(processes) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EnginePollLiveProc(benchmark::State &state) {
    auto engine = makeEngine("/proc");
    runPolls(state, *engine);
}
BENCHMARK(BM_EnginePollLiveProc)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    auto engine = makeEngine(tree->root());
    runPolls(state, *engine);
}
BENCHMARK(BM_EnginePollFakeProc2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
