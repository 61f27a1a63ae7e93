// What one reading of a listening Unix socket's queue costs, as the helper reads its own to name each
// client's end: up to 1,957 waiting from an answer for the listener alone, past that from a dump of the
// listeners; alone, and beside 20,000 Unix sockets of other processes (2,000 in the test suite's smoke
// run), which every reading walks. The counters: the names one reading gave, and the other sockets.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "MoreDescriptors.h"
#include "SocketCrowd.h"
#include "UnixListener.h"
#include "platform/SockDiag.h"

namespace quillmoor::native {
namespace {

void BM_UnixAcceptQueueReading(benchmark::State &state) {
    const auto waiting = static_cast<int>(state.range(0));
    const bool crowded = state.range(1) != 0;
    const bench::SocketCrowd crowd(!crowded ? 0 : std::getenv("QLM_BENCH_SMOKE") != nullptr ? 2'000 : 20'000);
    const testing::MoreDescriptors room(static_cast<rlim_t>(waiting) + 256);
    const testing::UnixListener listening(waiting);
    std::vector<int> clients;
    for (int fd; static_cast<int>(clients.size()) < waiting && (fd = testing::connectUnix(listening.path(), false)) >= 0;) {
        clients.push_back(fd);
    }
    const SocketIdentity listener{testing::socketInodeOf(listening.fd()), testing::socketCookieOf(listening.fd())};
    std::vector<uint64_t> named;
    int failed = 0;
    for (auto _ : state) {
        failed += unixAcceptQueue(listener, named) != 0 ? 1 : 0;
        benchmark::DoNotOptimize(named.data());
    }
    for (const int fd : clients) ::close(fd);
    if (clients.size() < static_cast<size_t>(waiting) || failed > 0) {
        state.SkipWithError("fewer connections wait here, or the queue could not be read");
        return;
    }
    state.counters["named"] = static_cast<double>(named.size());
    state.counters["crowdSockets"] = crowd.held();
}
BENCHMARK(BM_UnixAcceptQueueReading)
    ->ArgsProduct({{1, 1957, 1958, 4097}, {0, 1}})
    ->ArgNames({"waiting", "crowd"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmoor::native
