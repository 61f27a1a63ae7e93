// Cost of the detail queries that the inspector repeats on every refresh, and of the package lookup
// that the executable facts cache saves.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "HeldDescriptors.h"
#include "introspection/FileDescriptorQuery.h"
#include "introspection/NetworkQuery.h"
#include "introspection/ThreadQuery.h"
#include "security/DpkgDatabase.h"

namespace quillmoor::native {
namespace {

const int32_t kSelf = static_cast<int32_t>(::getpid());

void BM_FileDescriptorQueryOwnProcess(benchmark::State &state) {
    ProcFs procFs;
    KernelSocketTableSource sockets;
    for (auto _ : state) {
        benchmark::DoNotOptimize(queryFileDescriptors(procFs, sockets, kSelf));
    }
}
BENCHMARK(BM_FileDescriptorQueryOwnProcess);

// A process holding 20,000 descriptors, listed as the helper lists it: its 4,000 lowest, the rest counted.
// The counter is the resident memory the query adds at its peak.
void BM_FileDescriptorQuery20000HeldCapped(benchmark::State &state) {
    const bench::HeldDescriptors held(20'000);
    ProcFs procFs;
    KernelSocketTableSource sockets;
    const uint64_t idle = bench::residentBytes("VmRSS");
    bench::resetResidentPeak();
    size_t total = 0;
    for (auto _ : state) {
        const FileDescriptorResult result = queryFileDescriptors(procFs, sockets, kSelf, 4000);
        total = result.total;
        benchmark::DoNotOptimize(result);
    }
    const uint64_t peak = bench::residentBytes("VmHWM");
    state.counters["descriptors"] = static_cast<double>(total);
    state.counters["peakAboveIdleMB"] = static_cast<double>(peak > idle ? peak - idle : 0) / 1e6;
}
BENCHMARK(BM_FileDescriptorQuery20000HeldCapped)->Unit(benchmark::kMillisecond);

void BM_NetworkQueryOwnProcess(benchmark::State &state) {
    ProcFs procFs;
    KernelSocketTableSource sockets;
    for (auto _ : state) {
        benchmark::DoNotOptimize(queryNetwork(procFs, sockets, kSelf));
    }
}
BENCHMARK(BM_NetworkQueryOwnProcess);

void BM_ThreadQueryOwnProcess(benchmark::State &state) {
    ProcFs procFs;
    ThreadCpuHistory history;
    for (auto _ : state) {
        benchmark::DoNotOptimize(queryThreads(procFs, SystemClock::instance(), history, kSelf));
    }
}
BENCHMARK(BM_ThreadQueryOwnProcess);

// The worst case of an uncached security query: a file no package lists, so every list is read.
void BM_PackageOwnerMiss(benchmark::State &state) {
    DpkgDatabase database;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.ownerOf("/nonexistent/quillmoor-bench"));
    }
}
BENCHMARK(BM_PackageOwnerMiss)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmoor::native
