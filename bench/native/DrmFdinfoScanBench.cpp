// The GPU scan walks every fd of every process on each poll: its cost on the live machine and on a
// fixture of many processes with DRM clients.
#include <benchmark/benchmark.h>

#include "FakeProcTree.h"
#include "gpu/DrmFdinfoScanner.h"

namespace {

using quillmoor::native::DrmFdinfoScanner;
using quillmoor::native::ProcFs;

void BM_DrmScanLiveProc(benchmark::State &state) {
    DrmFdinfoScanner scanner{ProcFs("/proc")};
    for (auto _ : state) benchmark::DoNotOptimize(scanner.scanGpuNanosByPid());
}
BENCHMARK(BM_DrmScanLiveProc)->Unit(benchmark::kMillisecond);

void BM_DrmScanFixture(benchmark::State &state) {
    quillmoor::testing::FakeProcTree tree;
    const int processes = static_cast<int>(state.range(0));
    for (int pid = 1; pid <= processes; ++pid) {
        const std::string dir = std::to_string(pid);
        for (int fd = 0; fd < 16; ++fd) tree.symlink(dir + "/fd/" + std::to_string(fd), "/dev/null");
        for (int fd = 16; fd < 18; ++fd) {
            tree.symlink(dir + "/fd/" + std::to_string(fd), "/dev/dri/renderD128");
            tree.writeFile(dir + "/fdinfo/" + std::to_string(fd),
                           "drm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t" +
                               std::to_string(pid * 100 + fd) + "\ndrm-engine-render:\t123456789 ns\n");
        }
    }
    DrmFdinfoScanner scanner{ProcFs(tree.root())};
    for (auto _ : state) benchmark::DoNotOptimize(scanner.scanGpuNanosByPid());
}
BENCHMARK(BM_DrmScanFixture)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
