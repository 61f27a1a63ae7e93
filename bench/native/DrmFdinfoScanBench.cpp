// The engine's GPU step on fixtures of 2,000 and 8,000 processes, one in 64 with DRM clients: a poll of
// the whole engine with the DRM scanner, whose "gpu_share" counter is the part of the poll spent in the
// scanner, and the scan alone on one poll's records. Between polls the DRM clients and one process in
// twenty run (their schedstat and CPU time move), as on a desktop where a few processes are busy and
// most sleep for minutes. Without a DRM device the production engine has no GPU source and does no
// GPU work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "FakeProcTree.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ProcessEnumerator.h"
#include "gpu/DrmFdinfoScanner.h"

namespace {

using namespace quillmoor::native;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

// Times what the engine spends inside the wrapped source.
class TimedGpuSource final : public GpuTimeSource {
public:
    explicit TimedGpuSource(std::shared_ptr<GpuTimeSource> inner) : inner_(std::move(inner)) {}
    bool available() override { return inner_->available(); }
    std::optional<GpuNanosByPid> scanGpuNanosByPid(const std::vector<ProcessRecord> &records) override {
        const auto start = std::chrono::steady_clock::now();
        auto result = inner_->scanGpuNanosByPid(records);
        spent += std::chrono::steady_clock::now() - start;
        return result;
    }
    std::chrono::steady_clock::duration spent{};

private:
    std::shared_ptr<GpuTimeSource> inner_;
};

bool hasDrmClient(int32_t pid) { return pid % 64 == 0; }

FakeProcTree &drmFixture(int32_t count) {
    static std::map<int32_t, std::unique_ptr<FakeProcTree>> trees;
    std::unique_ptr<FakeProcTree> &tree = trees[count];
    if (!tree) {
        auto t = std::make_unique<FakeProcTree>();
        for (int32_t pid = 1; pid <= count; ++pid) {
            t->addProcess(FakeProcess{.pid = pid, .ppid = pid == 1 ? 0 : 1, .comm = "p" + std::to_string(pid),
                                      .starttimeTicks = static_cast<uint64_t>(pid), .schedstatRuntimeNs = 1000,
                                      .schedstatTurns = 1, .argv = {"p"}, .exe = std::string("/usr/bin/p")});
            const std::string dir = std::to_string(pid);
            for (int fd = 0; fd < 12; ++fd) t->symlink(dir + "/fd/" + std::to_string(fd), "/dev/null");
            if (!hasDrmClient(pid)) continue;
            for (int fd = 12; fd < 14; ++fd) {
                t->symlink(dir + "/fd/" + std::to_string(fd), "/dev/dri/renderD128");
                t->writeFile(dir + "/fdinfo/" + std::to_string(fd),
                             "drm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t" +
                                 std::to_string(pid * 100 + fd) + "\ndrm-engine-render:\t123456789 ns\n");
            }
        }
        tree = std::move(t);
    }
    return *tree;
}

bool runs(int32_t pid) { return hasDrmClient(pid) || pid % 20 == 0; }

// Moves the schedstat and CPU time of the processes that run before poll `round`.
void runSome(FakeProcTree &tree, int32_t count, uint64_t round) {
    for (int32_t pid = 1; pid <= count; ++pid) {
        if (runs(pid)) {
            tree.writeFile(std::to_string(pid) + "/schedstat",
                           std::to_string(1000 + round) + " 0 " + std::to_string(1 + round) + "\n");
        }
    }
}

void BM_EnginePollWithDrmClientsFixture(benchmark::State &state) {
    const auto count = static_cast<int32_t>(state.range(0));
    FakeProcTree &tree = drmFixture(count);
    auto timed = std::make_shared<TimedGpuSource>(std::make_shared<DrmFdinfoScanner>(ProcFs(tree.root())));
    EngineDependencies deps;
    deps.enumerator = std::make_shared<ProcessEnumerator>(tree.root());
    deps.gpu = timed;
    ProcessTreeEngine engine(EngineConfig{}, std::move(deps));
    engine.poll();  // first sight: metadata and descriptor walks of every process
    timed->spent = {};
    std::chrono::steady_clock::duration polling{};
    uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runSome(tree, count, ++round);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine.poll());
        polling += std::chrono::steady_clock::now() - start;
    }
    state.counters["gpu_share"] = std::chrono::duration<double>(timed->spent) / std::chrono::duration<double>(polling);
    state.counters["poll_ms"] = std::chrono::duration<double, std::milli>(polling).count() / static_cast<double>(state.iterations());
    state.counters["gpu_ms"] = std::chrono::duration<double, std::milli>(timed->spent).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EnginePollWithDrmClientsFixture)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan alone, over the records of one enumeration whose running processes' CPU time moves per scan.
void BM_DrmFdinfoScan(benchmark::State &state) {
    const auto count = static_cast<int32_t>(state.range(0));
    FakeProcTree &tree = drmFixture(count);
    ProcessEnumerator enumerator(tree.root());
    auto records = enumerator.enumerate();
    if (!records.ok()) {
        state.SkipWithError("the fixture cannot be enumerated");
        return;
    }
    DrmFdinfoScanner scanner{ProcFs(tree.root())};
    scanner.scanGpuNanosByPid(records.value());  // first sight: every process walked
    const uint64_t walksBefore = scanner.walkCount();
    uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runSome(tree, count, ++round);
        for (ProcessRecord &record : records.value()) {
            if (runs(record.pid)) record.cpu_time_ns += 10'000'000;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(scanner.scanGpuNanosByPid(records.value()));
    }
    state.counters["walks_per_scan"] =
        static_cast<double>(scanner.walkCount() - walksBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrmFdinfoScan)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
