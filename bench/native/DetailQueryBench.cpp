// Cost of the detail queries that the inspector repeats on every refresh, and of the package lookup
// that the executable facts cache saves.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "HeldDescriptors.h"
#include "SocketCrowd.h"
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

// Other processes hold 95,000 Unix sockets (a few thousand in the test suite's smoke run); this one
// holds a TCP listener, a UDP socket and a Unix socket pair, and its network and open-files queries are
// measured. The counters are the other process's sockets and the resident memory a query adds at its peak.
class OwnFewSockets {
public:
    OwnFewSockets() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 1);
        datagram_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ::bind(datagram_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_);
    }
    ~OwnFewSockets() {
        for (int fd : {listener_, datagram_, pair_[0], pair_[1]}) ::close(fd);
    }
    OwnFewSockets(const OwnFewSockets &) = delete;
    OwnFewSockets &operator=(const OwnFewSockets &) = delete;

private:
    int listener_ = -1;
    int datagram_ = -1;
    int pair_[2] = {-1, -1};
};

template <class Query>
void besideASocketCrowd(benchmark::State &state, Query query) {
    const bench::SocketCrowd crowd(std::getenv("QLM_BENCH_SMOKE") != nullptr ? 2'000 : 95'000);
    const OwnFewSockets own;
    ProcFs procFs;
    KernelSocketTableSource sockets;
    // Taken before the first query of all: memory a query took and freed stays resident for the next
    // runs, whose own starting point would then hide it.
    static const uint64_t idle = [] {
        bench::resetResidentPeak();
        return bench::residentBytes("VmRSS");
    }();
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(procFs, sockets));
    }
    const uint64_t peak = bench::residentBytes("VmHWM");
    state.counters["crowdSockets"] = crowd.held();
    state.counters["peakAboveIdleMB"] = static_cast<double>(peak > idle ? peak - idle : 0) / 1e6;
}

void BM_NetworkQueryBesideASocketCrowd(benchmark::State &state) {
    besideASocketCrowd(state, [](const ProcFs &procFs, KernelSocketTableSource &sockets) {
        return queryNetwork(procFs, sockets, kSelf);
    });
}
BENCHMARK(BM_NetworkQueryBesideASocketCrowd)->Unit(benchmark::kMillisecond);

void BM_FileDescriptorQueryBesideASocketCrowd(benchmark::State &state) {
    besideASocketCrowd(state, [](const ProcFs &procFs, KernelSocketTableSource &sockets) {
        return queryFileDescriptors(procFs, sockets, kSelf);
    });
}
BENCHMARK(BM_FileDescriptorQueryBesideASocketCrowd)->Unit(benchmark::kMillisecond);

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
