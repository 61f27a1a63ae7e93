// The engine's GPU step with the DRM fdinfo scanner over a fixture /proc tree, and on this machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <stdexcept>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "ScriptedGpuSource.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ProcessEnumerator.h"
#include "gpu/DrmFdinfoScanner.h"
#include "qlm/qlm.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::ScriptedGpuSource;
using quillmoor::testing::TempDir;

constexpr uint64_t kMs = 1'000'000u;

class EngineGpuTest : public ::testing::Test {
protected:
    EngineGpuTest() {
        tree.addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init", .uid = 0});
        tree.addProcess(FakeProcess{.pid = 10, .ppid = 1, .comm = "game"});
        tree.addProcess(FakeProcess{.pid = 20, .ppid = 10, .comm = "helper"});
    }

    // Writes the fd link and fdinfo of one DRM client held by pid as fd.
    void client(int32_t pid, int fd, int clientId, uint64_t renderMs) {
        const std::string dir = std::to_string(pid);
        tree.symlink(dir + "/fd/" + std::to_string(fd), "/dev/dri/renderD128");
        tree.writeFile(dir + "/fdinfo/" + std::to_string(fd),
                       "drm-driver:\tamdgpu\ndrm-pdev:\t0000:03:00.0\ndrm-client-id:\t" + std::to_string(clientId) +
                           "\ndrm-engine-gfx:\t" + std::to_string(renderMs * kMs) + " ns\n");
    }

    // GPU time from the fixture tree's fdinfo files unless another source is given.
    std::unique_ptr<ProcessTreeEngine> makeEngine(std::shared_ptr<GpuTimeSource> gpu = nullptr,
                                                  EngineConfig config = {}) {
        EngineDependencies deps;
        deps.enumerator = std::make_shared<ProcessEnumerator>(tree.root(), nullptr, EnumeratorSettings{100, 4096, 0});
        deps.clock = &clock;
        deps.gpu = gpu ? std::move(gpu) : std::make_shared<DrmFdinfoScanner>(ProcFs(tree.root()));
        return std::make_unique<ProcessTreeEngine>(std::move(config), std::move(deps));
    }

    PollResult poll(ProcessTreeEngine &engine) {
        clock.advance(1000 * kMs);
        auto result = engine.poll();
        if (!result.ok()) throw std::runtime_error(result.error().message());
        return std::move(result.value());
    }

    static const ProcessRecord &byPid(const PollResult &result, int32_t pid) {
        for (const auto &r : result.snapshot.processes) {
            if (r.pid == pid) return r;
        }
        throw std::out_of_range("pid");
    }

    FakeProcTree tree;
    FakeClock clock;
};

TEST_F(EngineGpuTest, SharesComeFromDrmClientsCountedOnce) {
    // Process 10 has two clients, one of them also open as a second fd; its child 20 inherited client 1.
    auto setCounters = [&](uint64_t firstMs, uint64_t secondMs) {
        client(10, 3, 1, firstMs);
        client(10, 4, 1, firstMs);
        client(10, 5, 2, secondMs);
        client(20, 3, 1, firstMs);
    };
    setCounters(1000, 500);
    auto engine = makeEngine();
    for (int32_t pid : {1, 10, 20}) EXPECT_EQ(byPid(poll(*engine), pid).gpu_percent, 0.0);

    setCounters(1200, 550);  // 250 ms of GPU time in the next second
    PollResult second = poll(*engine);
    EXPECT_DOUBLE_EQ(byPid(second, 10).gpu_percent, 25.0);
    EXPECT_EQ(byPid(second, 20).gpu_percent, 0.0);
    EXPECT_DOUBLE_EQ(byPid(second, 1).tree_gpu_percent, 25.0);
    bool reported = false;
    for (const auto &m : second.batch->mutations) {
        if (m.pid == 10 && m.kind == MutationKind::metricUpdated) reported = m.gpu_percent == 25.0;
    }
    EXPECT_TRUE(reported);

    // Client 2 closed: what it had used stays counted, so the growth of client 1 alone shows.
    tree.remove("10/fd/5");
    tree.remove("10/fdinfo/5");
    setCounters(1300, 0);
    EXPECT_DOUBLE_EQ(byPid(poll(*engine), 10).gpu_percent, 10.0);
    setCounters(1400, 0);
    EXPECT_DOUBLE_EQ(byPid(poll(*engine), 10).gpu_percent, 10.0);
}

TEST_F(EngineGpuTest, FastPollingScansOnEveryOtherPoll) {
    auto source = std::make_shared<ScriptedGpuSource>();
    source->results = {GpuNanosByPid{{10, 0}}, GpuNanosByPid{{10, 500 * kMs}}};
    EngineConfig config;
    config.polling_interval_ms = 500;
    auto engine = makeEngine(source, config);
    std::vector<double> shares;
    for (int i = 0; i < 4; ++i) shares.push_back(byPid(poll(*engine), 10).gpu_percent);
    // Scans on polls 1 and 3 (two seconds apart); polls 2 and 4 repeat what is stored.
    EXPECT_EQ(shares, (std::vector<double>{0.0, 0.0, 25.0, 25.0}));
    EXPECT_EQ(source->scans, 2);
}

TEST(EngineGpuOnThisMachine, AvailableWithDrmDevicesAndEveryShareIsZeroWithoutGpuWork) {
    const bool devices = hasDrmDeviceNode("/dev/dri");
    if (devices) {
        ProcessEnumerator enumerator("/proc");
        const auto records = enumerator.enumerate();
        ASSERT_TRUE(records.ok());
        const auto live = DrmFdinfoScanner(ProcFs("/proc")).scanGpuNanosByPid(records.value());
        ASSERT_TRUE(live);
        for (const auto &[pid, nanos] : *live) {
            if (nanos > 0) GTEST_SKIP() << "a process here uses the GPU (pid " << pid << ")";
        }
    }
    // No DRM device: nothing to measure, so the interface offers no GPU figures at all.
    EXPECT_EQ(qlm_gpu_metrics_available(), devices ? 1 : 0);

    // Icons go to a private temporary cache rather than the user's; the tests that run after this one in the
    // same process find the cache folder they were started with.
    TempDir cache;
    struct RestoredCacheHome {
        std::optional<std::string> kept;
        ~RestoredCacheHome() { kept ? ::setenv("XDG_CACHE_HOME", kept->c_str(), 1) : ::unsetenv("XDG_CACHE_HOME"); }
    } restored{std::getenv("XDG_CACHE_HOME") != nullptr ? std::optional<std::string>(std::getenv("XDG_CACHE_HOME"))
                                                          : std::nullopt};
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    QlmEngine *engine = qlm_engine_create(nullptr);
    ASSERT_NE(engine, nullptr);
    for (int poll = 0; poll < 2; ++poll) {
        QlmBatch *batch = qlm_engine_poll(engine);
        ASSERT_NE(batch, nullptr);
        ASSERT_EQ(qlm_batch_error(batch), nullptr);
        size_t count = 0;
        const QlmProcessInfo *processes = qlm_batch_processes(batch, &count);
        EXPECT_GT(count, 0u);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(processes[i].gpu_percent, 0.0) << processes[i].pid;
            EXPECT_EQ(processes[i].tree_gpu_percent, 0.0) << processes[i].pid;
        }
        qlm_batch_destroy(batch);
    }
    qlm_engine_destroy(engine);
}

}  // namespace
}  // namespace quillmoor::native
